#!/usr/bin/env python3
"""The bench's self-check: what the store really did, counted in its tables rather than in answers.
usage: played.py DB count            prints "ROUNDS PURCHASES" (pool rounds played, purchases made)
       played.py DB check WHAT BEFORE REQUESTS
                                     fails unless the store's WHAT (rounds or purchases) grew by at
                                     least 0.95 of REQUESTS since BEFORE: the answers were refusals.
DB is an SQLite file or a postgresql:// URL (read with psql)."""
import sqlite3
import subprocess
import sys

QUERY = "SELECT (SELECT COALESCE(SUM(rounds), 0) FROM pool_ledger), (SELECT COUNT(*) FROM purchases)"


def count(db):
    if db.startswith("postgresql://"):
        out = subprocess.run(["psql", db, "-AtF", " ", "-c", QUERY], check=True, capture_output=True, text=True)
        return [int(x) for x in out.stdout.split()]
    return list(sqlite3.connect(db).execute(QUERY).fetchone())


db, verb = sys.argv[1:3]
if verb == "count":
    print(*count(db))
else:
    what, before, requests = sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    done = count(db)[0 if what == "rounds" else 1] - before
    if requests <= 0 or done < 0.95 * requests:
        sys.exit(f"self-check failed: {requests} requests answered, but the store has {done} more {what}: "
                 "the bench measured refusals")
    print(f"self-check: {requests} requests, {done} {what} in the store")
