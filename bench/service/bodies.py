#!/usr/bin/env python3
"""Writes the bench's request bodies into OUT_DIR: GetGameMain.json, a steady-state classic report
(the device already has the current notice and odds model), LotteryPool.json, a one-unit pool
round, SandboxCharge.json, a purchase of the first ticket package (Charge.json: the same with a fresh
"request_id", its "REQID" replaced by Devices.lua, as the desktop host sends it), and the bodies of the lists
(LotteryPoolRank.json, RechargeRecord.json).  usage: bodies.py CONFIG OUT_DIR DEVICE_ID DEVICE_KEY"""
import json
import sys

config, out, device, key = sys.argv[1:5]
cfg = json.load(open(config))
info = {"device_id": device, "device_key": key, "app_version": cfg["version"]["latest"], "platform": "linux"}
report = {
    "earn_coin": [0] * 8, "bet_coin": [0] * 8, "win_times": [0] * 8,
    "evt": {k: {"nub": 0, "coin": 0} for k in
            ["xiaosanyuan", "xiaosixi", "dasanyuan", "dasixi", "kaihuoche", "dahuoche", "xiaomao"]},
    "thansize": {"earn_coin": 0, "win_times": 0}, "first_coin": 0,
    "odds_id": cfg["odds"]["classic"]["id"], "notice_id": cfg["ticker"]["id"],
    "start": 0, "cur_gains": 100, "cur_run": 1, "coin": 1000}
pool = {"bet": {"quantity": [1, 0, 0, 0, 0, 0, 0, 0], "ratio": 1}, "result": [7]}
common = {"odds_id": cfg["odds"]["pool"]["id"], "notice_id": cfg["ticker"]["id"]}


def write(name, body):
    open(f"{out}/{name}.json", "w").write(json.dumps(body, separators=(",", ":"), ensure_ascii=False))


write("GetGameMain", {"info": info, "classic": report})
write("LotteryPool", {"info": info, "pool": pool, "common": common})
ticket = cfg["shop"]["6"][0]
write("SandboxCharge", {"info": info, "id": ticket["id"], "kind": 3, "money": ticket["money"]})
write("Charge", {"info": info, "id": ticket["id"], "kind": 3, "money": ticket["money"], "request_id": "REQID"})
write("LotteryPoolRank", {"info": info})
write("RechargeRecord", {"info": info})
