-- One 2 KB record per request, with the bench's bearer token.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer bench token"
wrk.body = '{"envelope": "bench@example.com", "subject": "inject", "text": "' .. string.rep("x", 1980) .. '"}'
