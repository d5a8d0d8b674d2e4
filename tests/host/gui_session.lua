-- A session for tests/host/ardour-gui-check.sh: a stereo track with our
-- plug-in inserted, on the dummy backend, saved in ZC_SESSION_DIR for
-- Ardour's GUI to open.
local sessionDir = os.getenv("ZC_SESSION_DIR")
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Uniform White Noise")
assert(create_session(sessionDir, "zc", 48000), "cannot create the session")
local track = Session:new_audio_track(2, 2, nil, 1, "Eq", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "ZendraCorvaneMK2", ARDOUR.PluginType.VST3, "")
assert(not plugin:isnil(), "plug-in not found")
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "plug-in not inserted")
Session:save_state("", false, false, false, false, false)
print("session saved")
close_session()
