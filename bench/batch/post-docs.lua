-- wrk script: posts the documents of a JSON lines file to the analyse route,
-- one document per request, each thread walking the file from its own start.
--   wrk -t2 -c8 -d30s -s bench/batch/post-docs.lua http://127.0.0.1:8000 -- corpus.jsonl
-- At the end it prints the requests that did not get a 200 (status and count).

local threads = {}
local counter = 0

function setup(thread)
  counter = counter + 1
  thread:set("id", counter)
  table.insert(threads, thread)
end

local docs = {}
local i = 0
failed = {}

function init(args)
  for line in io.lines(args[1]) do
    if line ~= "" then docs[#docs + 1] = line end
  end
  i = ((id or 1) - 1) * 997 % #docs
  headers = { ["Content-Type"] = "application/json" }
end

function request()
  i = i % #docs + 1
  return wrk.format("POST", "/lexora/api/v1/analyse", headers, docs[i])
end

function response(status, hdrs, body)
  if status ~= 200 then failed[status] = (failed[status] or 0) + 1 end
end

function done(summary, latency, requests)
  local bad = {}
  for _, t in ipairs(threads) do
    local f = t:get("failed")
    for status, n in pairs(f) do bad[status] = (bad[status] or 0) + n end
  end
  local e = summary.errors
  io.write(string.format("requests %d, non-200 answers:", summary.requests))
  local none = true
  for status, n in pairs(bad) do io.write(string.format(" %d x%d", status, n)); none = false end
  if none then io.write(" none") end
  io.write(string.format(", socket errors: connect %d read %d write %d timeout %d\n",
                         e.connect, e.read, e.write, e.timeout))
end
