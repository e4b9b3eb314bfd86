-- wrk script: the body in BENCH_BODY posted over and over, its "DEVICE" replaced by one of
-- BENCH_DEVICES devices per wrk thread in turn, so requests spread over many accounts as real
-- players' do (one device would put every request on one account's row lock). A "REQID" in the
-- body becomes a request_id no request of the run (or of an earlier run, BENCH_RUN) used before,
-- as a device makes one up afresh for every purchase.
local f = assert(io.open(os.getenv("BENCH_BODY"), "rb"))
local template = f:read("*a")
f:close()
local devices = tonumber(os.getenv("BENCH_DEVICES") or "64")
local path = os.getenv("BENCH_PATH")
local headers = { ["Content-Type"] = "application/json; charset=utf-8" }
local run = os.getenv("BENCH_RUN") or tostring(os.time())
local threads = 0

function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end

function init(args)
  n = 0
end

function request()
  n = n + 1
  local body = template:gsub("DEVICE", "bench-" .. tid .. "-" .. (n % devices))
  body = body:gsub("REQID", run .. "-" .. tid .. "-" .. n)
  return wrk.format("POST", path, headers, body)
end
