-- wrk script: the classic statistics report the play table sends every 180 s, as one device
-- whose notice and odds are current (the steady state), posted over and over.
-- The body is read from the file named by BENCH_BODY (bench/service/run.sh writes it).
local f = assert(io.open(os.getenv("BENCH_BODY"), "rb"))
wrk.method = "POST"
wrk.body = f:read("*a")
f:close()
wrk.headers["Content-Type"] = "application/json; charset=utf-8"
