-- wrk script: pool rounds from BENCH_DEVICES devices per wrk thread, each round lighting the next
-- lamp of BENCH_LAMPS (those the pool's model deals, so rounds win and lose), and a count of the
-- answers that played a round ("status":0 with a ticket balance): refusals, forged-looking results and errors are not rounds.
local f = assert(io.open(os.getenv("BENCH_BODY"), "rb"))
local template = f:read("*a")
f:close()
local devices = tonumber(os.getenv("BENCH_DEVICES") or "64")
local path = os.getenv("BENCH_PATH")
local headers = { ["Content-Type"] = "application/json; charset=utf-8" }
local threads = {}
local lamps = {}
for lamp in (os.getenv("BENCH_LAMPS") or "7"):gmatch("%d+") do table.insert(lamps, lamp) end

function setup(thread)
  table.insert(threads, thread)
  thread:set("tid", #threads)
end

function init(args)
  n = 0
  played = 0
  other = 0
  kinds = {}
end

function request()
  n = n + 1
  local body = template:gsub("DEVICE", "bench-" .. tid .. "-" .. (n % devices))
  body = body:gsub('"result":%[7%]', '"result":[' .. lamps[math.floor(n / devices) % #lamps + 1] .. ']')
  return wrk.format("POST", path, headers, body)
end

function response(status, headers, body)
  if status == 200 and body:find('"status":0', 1, true) and body:find('"ticket"', 1, true) then
    played = played + 1
  else
    other = other + 1
    -- What the answers that played no round were, so a failing run says why.
    local kind = tostring(status) .. " " .. (body:match('"status":%-?%d+') or body:match('"error":"[^"]*"') or body:sub(1, 60))
    kinds[kind] = (kinds[kind] or 0) + 1
  end
end

function done(summary, latency, requests)
  local p, o, all = 0, 0, {}
  for _, t in ipairs(threads) do
    p = p + t:get("played")
    o = o + t:get("other")
    for k, v in pairs(t:get("kinds")) do all[k] = (all[k] or 0) + v end
  end
  io.write(string.format("played %d other %d seconds %.3f\n", p, o, summary.duration / 1e6))
  for k, v in pairs(all) do io.write(string.format("not played: %d answers %s\n", v, k)) end
end
