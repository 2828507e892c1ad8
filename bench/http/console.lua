-- wrk script for panelo-serve: every request carries a Digest answer of its
-- own (digest.lua), as a browser sends it: the nonce of the last challenge,
-- a nonce count one higher than the previous request's, a new cnonce, and
-- the request's own uri (wrk's path, query included). The user and password
-- come from PANELO_USER and PANELO_PASSWORD; scheme, host and path from the
-- URL that wrk is given, so http and https alike.
--
-- Run it with one connection per wrk thread (-t equal to -c): each thread
-- has its own Lua state and so its own nonce, and with one connection a
-- thread has one request under way, so the server sees each nonce's counts
-- in order and every answer belongs to the request just sent.
--
-- A thread starts without credentials and takes the nonce of the 401 that
-- answers it (its first challenge). A later 401 hands it a new nonce: that
-- is a re-challenge (nonce expired or dropped by the server) when it says
-- stale=true or the nonce in use had earned a page before; a fresh nonce
-- refused outright is a failed request (wrong password or a wrong answer).
-- Every other answer that is not 200 fails; done() prints the tally and
-- makes wrk exit 1 when any request failed.
local digest = dofile((debug.getinfo(1, "S").source:match("^@(.*/)") or "./") .. "digest.lua")

local user, password = os.getenv("PANELO_USER"), os.getenv("PANELO_PASSWORD")
if not user or not password then
  io.stderr:write("console.lua: set PANELO_USER and PANELO_PASSWORD\n")
  os.exit(2)
end
local example_fault = digest.check_examples()
if example_fault then
  io.stderr:write("console.lua: the Digest answers are wrong: ", example_fault, "\n")
  os.exit(2)
end

-- Per thread (globals, so that done() can read them with thread:get).
pages, first_challenges, rechallenges, failures = 0, 0, 0, 0
failed_statuses = {} -- status -> count, for the summary

local plain_request   -- the request without credentials
local head            -- the request up to its end of headers
local sign            -- the signer of the nonce in use, nil before the first challenge
local nonce           -- the nonce in use
local count = 0       -- the last nonce count sent with it
local nonce_pages = 0 -- pages that the nonce in use has earned
local cnonce_base     -- this thread's part of every cnonce
local sent_nonce      -- the nonce of the request under way, false when it had none

local function fail(status)
  failures = failures + 1
  local key = tostring(status)
  failed_statuses[key] = (failed_statuses[key] or 0) + 1
end

-- The WWW-Authenticate value of a response, whatever the header's case.
local function challenge_text(headers)
  for name, value in pairs(headers) do
    if name:lower() == "www-authenticate" then return value end
  end
  return nil
end

-- Takes the challenge of a 401 as the nonce in use; false when it has none
-- that this client can answer.
local function take_challenge(challenge)
  if not challenge then return false end
  if challenge.nonce == nonce and sign then return true end
  local signer, reason = digest.signer(challenge, user, password, wrk.method, wrk.path)
  if not signer then
    io.stderr:write("console.lua: ", reason, "\n")
    return false
  end
  sign, nonce, count, nonce_pages = signer, challenge.nonce, 0, 0
  return true
end

local threads = {}
local next_index = 0

function setup(thread)
  next_index = next_index + 1
  thread:set("thread_index", next_index)
  threads[#threads + 1] = thread
end

function init(args)
  math.randomseed(os.time() * 1000 + thread_index)
  cnonce_base = string.format("%02x%06x", thread_index % 256, math.random(0, 0xffffff))
  plain_request = wrk.format()
  head = plain_request:sub(1, -3)
end

function request()
  if not sign then
    sent_nonce = false
    return plain_request
  end
  count = count + 1
  sent_nonce = nonce
  local cnonce = string.format("%s%08x", cnonce_base, count)
  return head .. "Authorization: " .. sign(count, cnonce) .. "\r\n\r\n"
end

function response(status, headers, body)
  local used = sent_nonce
  sent_nonce = false
  if status == 200 then
    pages = pages + 1
    if used and used == nonce then nonce_pages = nonce_pages + 1 end
    return
  end
  if status ~= 401 then return fail(status) end
  local challenge = digest.parse_challenge(challenge_text(headers))
  local stale = challenge and challenge.stale and challenge.stale:lower() == "true"
  local had_pages = used == nonce and nonce_pages > 0
  if not take_challenge(challenge) then return fail("401 without a usable challenge") end
  if not used then
    first_challenges = first_challenges + 1
  elseif stale or had_pages then
    rechallenges = rechallenges + 1
  else
    fail(status)
  end
end

-- Microseconds that one answer costs this client, timed over a short run.
local function answer_cost()
  local signer = digest.signer({ realm = "QVPanelo", qop = "auth",
    nonce = string.rep("7", 44) }, user, password, "GET", wrk.path)
  local started, done_answers = os.clock(), 0
  while os.clock() - started < 0.25 do
    for i = 1, 1000 do signer(done_answers + i, "0123456789abcdef") end
    done_answers = done_answers + 1000
  end
  return (os.clock() - started) * 1e6 / done_answers
end

function done(summary, latency, requests)
  local totals = { pages = 0, first_challenges = 0, rechallenges = 0, failures = 0 }
  local by_status = {}
  for _, thread in ipairs(threads) do
    for name in pairs(totals) do totals[name] = totals[name] + (thread:get(name) or 0) end
    for status, n in pairs(thread:get("failed_statuses") or {}) do
      by_status[status] = (by_status[status] or 0) + n
    end
  end
  local statuses = {}
  for status, n in pairs(by_status) do
    statuses[#statuses + 1] = string.format("%s x%d", status, n)
  end
  table.sort(statuses)
  local errors = summary.errors
  local seconds = summary.duration / 1e6
  io.write(string.format("pages/s: %.1f   latency p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms\n",
    totals.pages / seconds, latency:percentile(50) / 1000, latency:percentile(90) / 1000,
    latency:percentile(99) / 1000, latency.max / 1000))
  io.write(string.format("answers: %d pages, %d first challenges, %d re-challenges, %d failed%s\n",
    totals.pages, totals.first_challenges, totals.rechallenges, totals.failures,
    #statuses > 0 and (" (" .. table.concat(statuses, ", ") .. ")") or ""))
  -- Nonces expire after minutes, so a run of seconds should see a handful
  -- of re-challenges at most; many mean that the server refuses counts that
  -- grew, e.g. because it gave several threads the same nonce.
  if totals.rechallenges * 100 > totals.pages then
    io.write("note: more than one re-challenge per 100 pages; does the server give several clients one nonce?\n")
  end
  local cost = answer_cost()
  io.write(string.format("client: one Digest answer costs %.2f us (%.0f/s on one thread), %.2f%% of one core at this rate\n",
    cost, 1e6 / cost, summary.requests / seconds * cost / 1e4))
  -- A host that ends each connection after its response may make wrk count
  -- a read error per response, which loses nothing; read errors beyond the
  -- answers are connections closed unanswered (a host refusing connections
  -- past its bound of one address); those and connect, write and timeout
  -- errors are requests lost.
  local unanswered = math.max(0, errors.read - summary.requests)
  local lost = errors.connect + errors.write + errors.timeout + unanswered
  if lost > 0 then
    io.write(string.format("lost: %d connect, %d write, %d timeout, %d closed unanswered\n",
      errors.connect, errors.write, errors.timeout, unanswered))
  end
  if totals.failures > 0 or lost > 0 or totals.pages == 0 then
    io.write("FAILED\n")
    os.exit(1)
  end
end
