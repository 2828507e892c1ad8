-- wrk script for panelo-serve: every request carries the Digest answer that
-- bench/http/run.sh computed for this path (the server accepts a nonce it
-- issued for as long as it runs). The host closes each connection after its
-- response, so wrk counts one "read" socket error per request; that is the
-- end of the response, not a failure.
wrk.headers["Authorization"] = os.getenv("PANELO_AUTHORIZATION")

function done(summary, latency, requests)
  io.write(string.format("requests/s: %.1f   latency p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000, latency:percentile(90) / 1000,
    latency:percentile(99) / 1000, latency.max / 1000))
end
