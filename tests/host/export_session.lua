-- Headless Ardour session: a stereo track fed by the dummy backend's white noise
-- generator, exported to ZC_EXPORT_DIR/ZC_EXPORT_NAME.wav, with our plug-in
-- inserted when ZC_WITH_PLUGIN is 1. The reference and the processed export
-- run as separate sessions: Ardour 7.3 has been seen to abort in its export
-- clean-up when a second export follows an insertion in the same session.
local sessionDir = os.getenv("ZC_SESSION_DIR")
local exportDir = os.getenv("ZC_EXPORT_DIR")
local exportName = os.getenv("ZC_EXPORT_NAME")
local withPlugin = os.getenv("ZC_WITH_PLUGIN") == "1"

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Uniform White Noise")
assert(create_session(sessionDir, "zc", 48000), "cannot create the session")

local ok, err = pcall(function()
  local track = Session:new_audio_track(2, 2, nil, 1, "Eq", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true):front()
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  if withPlugin then
    local plugin = ARDOUR.LuaAPI.new_plugin(Session, "ZendraCorvaneMK2", ARDOUR.PluginType.VST3, "")
    assert(not plugin:isnil(), "plug-in not found")
    assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "plug-in not inserted")
    print("plugin inserted")
  end
  local e = Session:simple_export()
  e:set_folder(exportDir)
  e:set_name(exportName)
  e:set_range(0, 48000)
  print("export " .. exportName .. " " .. tostring(e:run_export()))
end)
if not ok then print("error " .. tostring(err)) end
close_session()
