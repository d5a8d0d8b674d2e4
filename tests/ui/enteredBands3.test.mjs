// Bands 25 to 36 and the footer: every parameter set through the page's real
// controls reaches the plug-in (the bands are shared out for speed: controlEntry.mjs).
import { testEntryThroughControls } from './controlEntry.mjs';

testEntryThroughControls({ firstBand: 24, endBand: 36, footer: true });
