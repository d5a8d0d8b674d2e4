-- Headless Ardour session: a stereo track fed by the dummy backend's sine
-- generator, exported once without and once with our plug-in inserted.
-- Arguments come from the environment: ZC_SESSION_DIR, ZC_EXPORT_DIR.
local sessionDir = os.getenv("ZC_SESSION_DIR")
local exportDir = os.getenv("ZC_EXPORT_DIR")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Sine Wave")
assert(create_session(sessionDir, "zc", 48000), "cannot create the session")

local function export(name)
  local e = Session:simple_export()
  e:set_folder(exportDir)
  e:set_name(name)
  e:set_range(0, 48000)
  print("export " .. name .. " " .. tostring(e:run_export()))
end

local ok, err = pcall(function()
  local track = Session:new_audio_track(2, 2, nil, 1, "Eq", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true):front()
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  export("reference")

  local plugin = ARDOUR.LuaAPI.new_plugin(Session, "ZendraCorvaneMK2", ARDOUR.PluginType.VST3, "")
  assert(not plugin:isnil(), "plug-in not found")
  assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "plug-in not inserted")
  print("plugin inserted")
  export("processed")
end)
if not ok then print("error " .. tostring(err)) end
close_session()
