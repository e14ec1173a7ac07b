-- Posts analyse requests, cycling through the JSON bodies of a file with one
-- body a line (path in the BODIES environment variable). Counts the answers
-- that are not 200 and prints them at the end.
local bodies = {}
local next_body = 1
local failures = 0

function init(args)
  for line in io.lines(os.getenv("BODIES")) do
    bodies[#bodies + 1] = line
  end
  next_body = math.random(#bodies)
end

function request()
  local body = bodies[next_body]
  next_body = next_body % #bodies + 1
  return wrk.format("POST", "/lexora/api/v1/analyse",
                    {["Content-Type"] = "application/json"}, body)
end

function response(status, headers, body)
  if status ~= 200 then failures = failures + 1 end
end
