-- Stores into globals and into a table the globals hold; such stores move ownership
-- counts in Sprock (agents keep their state this way).
count = 0
state = {position = 0, name = "idle"}
for i = 1, 7000000 do
    count = count + 1
    state.position = state.position + i
    state.name = "walking"
    state.name = "idle"
end
result = count + state.position
