// Band points 2 to 36 are copies of the band-1 template: same markup, with ids and
// parameter indices moved to the band's own block of 16 parameters.
document.addEventListener('DOMContentLoaded', function () {
  const template = document.getElementById('ctrleq1');
  const mainRow = document.getElementById('eq-main-container');
  if (!template || !mainRow) {
    console.log('Required elements not found for EQ point creation.');
    return;
  }

  // Template markers: a class or a title finds an element of the popup, a parameter
  // offset finds an element of the Extra panel.
  const byClass = [
    ['.eq-mute-button', '-mute', 5],
    ['.eq-solo-button', '-solo', 4],
    ['.eq-shape-select', '-shape', 6],
    ['input[title="Frequency"]', '-freq', 1],
    ['input[title="Gain"]', '-gain', 2],
    ['input[title="Q"]', '-q', 3],
    ['.eq-extra-button', '-extra', null],
    ['.eq-extra-panel', '-extra-panel', null],
  ];
  const byPanelOffset = [
    ['[data-paramid="7"]', '-analog', 7],
    ['[data-paramid="8"]', '-saturation', 8],
    ['[data-paramid="9"]', '-saturation-amount', 9],
    ['select[data-paramid="15"]', '-source', 15],
    ['[data-paramid="10"]', '-dynamic', 10],
    ['[data-paramid="11"]', '-auto', 11],
    ['[data-paramid="12"]', '-threshold', 12],
    ['[data-paramid="13"]', '-attack', 13],
    ['[data-paramid="14"]', '-release', 14],
  ];

  function renumber(element, prefix, suffix, paramIdx) {
    if (!element) return;
    element.id = prefix + suffix;
    if (paramIdx !== null) element.setAttribute('data-paramid', String(paramIdx));
  }

  for (let i = 1; i <= 35; i++) {
    const base = 16 * i;
    const prefix = 'ctrleq' + (i + 1);
    const copy = template.cloneNode(true);
    copy.id = prefix;
    copy.setAttribute('data-paramid', [base, base + 1, base + 2, base + 3].join(','));

    // Find every marked element before changing any index, so that a renumbered
    // element cannot be taken for another marker.
    const found = byClass.map(([selector, suffix, offset]) => [copy.querySelector(selector), suffix, offset]);
    const panel = copy.querySelector('.eq-extra-panel');
    if (panel) {
      for (const [selector, suffix, offset] of byPanelOffset)
        found.push([panel.querySelector(selector), suffix, offset]);
    }
    for (const [element, suffix, offset] of found)
      renumber(element, prefix, suffix, offset === null ? null : base + offset);

    mainRow.appendChild(copy);
  }

  SetupControls();
});
