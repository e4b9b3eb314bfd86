-- wrk script: pool rounds from BENCH_DEVICES devices per wrk thread, each round lighting the next
-- lamp of the ring (so rounds win and lose), and a count of the answers that played a round
-- ("status":0 with a ticket balance): refusals, forged-looking results and errors are not rounds.
local f = assert(io.open(os.getenv("BENCH_BODY"), "rb"))
local template = f:read("*a")
f:close()
local devices = tonumber(os.getenv("BENCH_DEVICES") or "64")
local path = os.getenv("BENCH_PATH")
local headers = { ["Content-Type"] = "application/json; charset=utf-8" }
local threads = {}

function setup(thread)
  table.insert(threads, thread)
  thread:set("tid", #threads)
end

function init(args)
  n = 0
  played = 0
  other = 0
end

function request()
  n = n + 1
  local body = template:gsub("DEVICE", "bench-" .. tid .. "-" .. (n % devices))
  body = body:gsub('"result":%[7%]', '"result":[' .. (math.floor(n / devices) % 24) .. ']')
  return wrk.format("POST", path, headers, body)
end

function response(status, headers, body)
  if status == 200 and body:find('"status":0', 1, true) and body:find('"ticket"', 1, true) then
    played = played + 1
  else
    other = other + 1
  end
end

function done(summary, latency, requests)
  local p, o = 0, 0
  for _, t in ipairs(threads) do
    p = p + t:get("played")
    o = o + t:get("other")
  end
  io.write(string.format("played %d other %d seconds %.3f\n", p, o, summary.duration / 1e6))
end
