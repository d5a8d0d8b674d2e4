-- Headless Ardour session: a stereo track fed by the dummy backend's white noise
-- generator, exported to ZC_EXPORT_DIR/ZC_EXPORT_NAME.wav (ZC_EXPORT_SECONDS long,
-- 1 s unless set), with our plug-in inserted when ZC_WITH_PLUGIN is 1. With
-- ZC_BAND_SETTINGS, a list of "index=value" pairs separated by commas, those
-- plug-in parameters are set first; Ardour takes a VST3 parameter's index in the
-- controller's parameter list and its plain value. Each export runs in a session
-- of its own: Ardour 7.3 has been seen to abort in its export clean-up when a
-- second export follows an insertion in the same session.
local sessionDir = os.getenv("ZC_SESSION_DIR")
local exportDir = os.getenv("ZC_EXPORT_DIR")
local exportName = os.getenv("ZC_EXPORT_NAME")
local withPlugin = os.getenv("ZC_WITH_PLUGIN") == "1"
local exportSeconds = tonumber(os.getenv("ZC_EXPORT_SECONDS") or "1")
local settings = os.getenv("ZC_BAND_SETTINGS") or ""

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
    for index, value in string.gmatch(settings, "(%d+)=([-%d.]+)") do
      assert(ARDOUR.LuaAPI.set_processor_param(plugin, tonumber(index), tonumber(value)), "parameter " .. index)
      print("param " .. index .. " " .. tostring(ARDOUR.LuaAPI.get_processor_param(plugin, tonumber(index))))
    end
  end
  local e = Session:simple_export()
  -- Our preset (float-session-rate.preset, installed by the test): Ardour's
  -- default resamples to 44.1 kHz with dither and loudness analysis, more of
  -- its export clean-up, where Ardour 7.3 now and then corrupts its own heap.
  assert(e:set_preset("75afe6e7-2253-43b2-b23b-32601adb4a7d"), "the float export preset is not installed")
  e:set_folder(exportDir)
  e:set_name(exportName)
  e:set_range(0, math.floor(48000 * exportSeconds))
  print("export " .. exportName .. " " .. tostring(e:run_export()))
end)
if not ok then print("error " .. tostring(err)) end
close_session()
