-- HTTP Digest answers (RFC 7616, algorithm MD5, qop=auth) for the wrk
-- scripts of bench/http, in plain LuaJIT: MD5 (RFC 1321) on the `bit`
-- library, so that the benchmark needs no C module beside Debian's wrk.
-- Loaded with dofile; returns the table of its functions.
local bit = require("bit")

local band, bor, bxor, bnot = bit.band, bit.bor, bit.bxor, bit.bnot
local lshift, rol, tobit = bit.lshift, bit.rol, bit.tobit
local bswap, tohex = bit.bswap, bit.tohex
local byte, char, rep, format = string.byte, string.char, string.rep, string.format
local floor = math.floor

-- The sine table of RFC 1321, 3.4, as 32-bit signed values (what `bit`
-- computes with); written out rather than computed from math.sin, whose
-- last bit is the C library's.
local K = {
  0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
  0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
  0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
  0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
  0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
  0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
  0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
  0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
}
for i = 1, 64 do K[i] = tobit(K[i]) end

-- Per round, the four left rotations and how the word index moves.
local SHIFT = {
  { 7, 12, 17, 22 }, { 5, 9, 14, 20 }, { 4, 11, 16, 23 }, { 6, 10, 15, 21 },
}
local WORD_START = { 0, 1, 5, 0 }
local WORD_STEP = { 1, 5, 3, 7 }

local words = {} -- the block being hashed, 16 little-endian words (0-based)

-- Folds the 64-byte block of `message` that starts at byte `at` (1-based)
-- into the state a, b, c, d and returns the new state.
local function fold_block(message, at, a, b, c, d)
  for i = 0, 15 do
    local b0, b1, b2, b3 = byte(message, at + 4 * i, at + 4 * i + 3)
    words[i] = bor(b0, lshift(b1, 8), lshift(b2, 16), lshift(b3, 24))
  end
  local aa, bb, cc, dd = a, b, c, d
  for step = 0, 63 do
    local round = floor(step / 16) + 1
    local f
    if round == 1 then
      f = bor(band(b, c), band(bnot(b), d))
    elseif round == 2 then
      f = bor(band(b, d), band(c, bnot(d)))
    elseif round == 3 then
      f = bxor(b, c, d)
    else
      f = bxor(c, bor(b, bnot(d)))
    end
    local word = (WORD_START[round] + WORD_STEP[round] * step) % 16
    local turned = rol(tobit(a + f + K[step + 1] + words[word]), SHIFT[round][step % 4 + 1])
    a, d, c, b = d, c, b, tobit(b + turned)
  end
  return tobit(aa + a), tobit(bb + b), tobit(cc + c), tobit(dd + d)
end

-- The MD5 of `message` as 32 lowercase hex digits.
local function md5_hex(message)
  local length = #message
  local zeros = (55 - length) % 64
  local bits = length * 8
  local low, high = bits % 0x100000000, floor(bits / 0x100000000)
  local padded = message .. "\128" .. rep("\0", zeros) .. char(
    low % 256, floor(low / 0x100) % 256, floor(low / 0x10000) % 256, floor(low / 0x1000000),
    high % 256, floor(high / 0x100) % 256, floor(high / 0x10000) % 256, floor(high / 0x1000000) % 256)
  local a, b, c, d = tobit(0x67452301), tobit(0xefcdab89), tobit(0x98badcfe), tobit(0x10325476)
  for at = 1, #padded, 64 do
    a, b, c, d = fold_block(padded, at, a, b, c, d)
  end
  return tohex(bswap(a)) .. tohex(bswap(b)) .. tohex(bswap(c)) .. tohex(bswap(d))
end

-- The parameters of a Digest challenge (the value of a WWW-Authenticate
-- header), names in lower case and quoted strings unquoted; nil when the
-- value is not a Digest challenge or a quoted string does not end.
local function parse_challenge(text)
  local rest = text and text:match("^%s*[Dd][Ii][Gg][Ee][Ss][Tt]%s+(.*)$")
  if not rest then return nil end
  local params, at = {}, 1
  while true do
    local name, value_at = rest:match("^[%s,]*([%w%-_]+)%s*=%s*()", at)
    if not name then return params end
    local value
    if rest:sub(value_at, value_at) == '"' then
      local parts, i = {}, value_at + 1
      while true do
        local c = rest:sub(i, i)
        if c == "" then return nil end
        if c == '"' then break end
        if c == "\\" then i = i + 1; c = rest:sub(i, i) end
        parts[#parts + 1] = c
        i = i + 1
      end
      value, at = table.concat(parts), i + 1
    else
      value, at = rest:match("^([^%s,]*)()", value_at)
    end
    params[name:lower()] = value
  end
end

local function quoted(value)
  return '"' .. value:gsub('[\\"]', "\\%0") .. '"'
end

-- Whether a comma-separated list (a challenge's qop) holds `token`.
local function list_holds(list, token)
  for item in list:gmatch("[^,%s]+") do
    if item:lower() == token then return true end
  end
  return false
end

-- A signer for one challenge: a function (nc, cnonce) that returns the
-- Authorization header value answering `challenge` (from parse_challenge)
-- for `method` and `uri`, with nc the nonce count as a number. Returns nil
-- and the reason when the challenge asks for what this client does not
-- do: no nonce or realm, no qop=auth, an algorithm other than MD5.
local function signer(challenge, user, password, method, uri)
  if not challenge.nonce or not challenge.realm then
    return nil, "the challenge has no nonce or realm"
  end
  if not challenge.qop or not list_holds(challenge.qop, "auth") then
    return nil, "the challenge does not offer qop=auth"
  end
  if challenge.algorithm and challenge.algorithm:upper() ~= "MD5" then
    return nil, "the challenge asks for algorithm " .. challenge.algorithm .. ", not MD5"
  end
  local ha1 = md5_hex(user .. ":" .. challenge.realm .. ":" .. password)
  local ha2 = md5_hex(method .. ":" .. uri)
  local signed_prefix = ha1 .. ":" .. challenge.nonce .. ":"
  local signed_suffix = ":auth:" .. ha2
  local head = "Digest username=" .. quoted(user) .. ", realm=" .. quoted(challenge.realm)
    .. ", nonce=" .. quoted(challenge.nonce) .. ", uri=" .. quoted(uri)
    .. (challenge.algorithm and (", algorithm=" .. challenge.algorithm) or "")
    .. ", qop=auth, nc="
  local tail = challenge.opaque and (", opaque=" .. quoted(challenge.opaque)) or ""
  return function(nc, cnonce)
    local count = format("%08x", nc)
    local response = md5_hex(signed_prefix .. count .. ":" .. cnonce .. signed_suffix)
    return head .. count .. ", cnonce=" .. quoted(cnonce) .. ", response=\"" .. response .. "\"" .. tail
  end
end

-- The worked examples of RFC 2617 (3.5) and RFC 7616 (3.9.1, MD5): nil
-- when this file answers both as published, else what differs.
local function check_examples()
  local examples = {
    { challenge = 'Digest realm="testrealm@host.com", qop="auth,auth-int", '
        .. 'nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41"',
      password = "Circle Of Life", cnonce = "0a4f113b", response = "6629fae49393a05397450978507c4ef1" },
    { challenge = 'Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=MD5, '
        .. 'nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS"',
      password = "Circle of Life", cnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
      response = "8ca523f5e9506fed4657c9700eebdbec" },
  }
  for _, example in ipairs(examples) do
    local sign, reason = signer(parse_challenge(example.challenge) or {}, "Mufasa", example.password,
      "GET", "/dir/index.html")
    if not sign then return reason end
    local header = sign(1, example.cnonce)
    local response = header:match('response="(%x+)"')
    if response ~= example.response then
      return "the example of realm " .. example.challenge:match('realm="([^"]*)"') .. " gives " .. header
    end
  end
  return nil
end

return {
  md5_hex = md5_hex,
  parse_challenge = parse_challenge,
  signer = signer,
  check_examples = check_examples,
}
