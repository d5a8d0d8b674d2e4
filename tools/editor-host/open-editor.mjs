// Opens the editor of the real plug-in, running live audio, in Chromium:
//
//   node tools/editor-host/open-editor.mjs --screenshot build/editor.png [options]
//       headless; lets the audio run for two seconds of UI ticks, writes the
//       picture and prints its path
//   node tools/editor-host/open-editor.mjs --show [options]
//       a visible Chromium window on the desktop (needs a display), live
//       until the window is closed; links open in the desktop's browser
//
// options: --wav FILE (48 kHz, looped; default: the test signal)
//          --channels 1|2  --sidechain 0|1|2  --scale FACTOR
import { resolve } from 'node:path';
import { closeBrowser, openEditor } from '../../tests/ui/bench.mjs';

function parse(argv) {
  const options = { channels: 2, sidechain: 0, deviceScaleFactor: 1 };
  for (let i = 0; i < argv.length; ++i) {
    const name = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`missing value after ${name}`);
      return argv[++i];
    };
    if (name === '--screenshot') options.screenshot = resolve(value());
    else if (name === '--show') options.show = true;
    else if (name === '--wav') options.wav = resolve(value());
    else if (name === '--channels') options.channels = Number(value());
    else if (name === '--sidechain') options.sidechain = Number(value());
    else if (name === '--scale') options.deviceScaleFactor = Number(value());
    else throw new Error(`unknown option ${name}`);
  }
  if (!options.screenshot === !options.show) throw new Error('give either --screenshot FILE or --show');
  return options;
}

let options;
try {
  options = parse(process.argv.slice(2));
} catch (error) {
  console.error(`open-editor: ${error.message}`);
  process.exit(2);
}

const editor = await openEditor({
  channels: options.channels,
  sidechain: options.sidechain,
  wav: options.wav,
  deviceScaleFactor: options.deviceScaleFactor,
  headless: !options.show,
  desktop: Boolean(options.show),
});
if (options.show) {
  console.log('editor open: close its window to stop');
  await editor.page.waitForEvent('close', { timeout: 0 });
} else {
  await editor.tick(40); // two seconds of spectrum and meters
  await editor.page.screenshot({ path: options.screenshot });
  console.log(options.screenshot);
}
await editor.close();
await closeBrowser();
