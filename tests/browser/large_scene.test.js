// large_scene.test.js: toolhost studio on a scene larger than the state
// lists, in Debian's chromium. The page says how many items and rows it was
// not sent, shows the selection without letting a partial list replace it,
// and Fit frames the selected items the views were not sent too.
//
//   TOOLHOST            the toolhost program (default build/ci/host/toolhost/toolhost)
//   KELZU_BROWSER_OUT   where screenshots and scenario files go (default build/browser)
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { out, chromiumForTests, settled, withStudio } = require('./harness');

const chromium = chromiumForTests('large-scene');

// 1,200 items crowd the middle of every view; of the two selected, "far"
// stands out of sight in the front view.
function crowdedScenario() {
  const items = [];
  for (let i = 0; i < 1200; ++i) items.push({ name: 'crowd ' + i, position: [(i % 40) * 0.1 - 2, Math.floor(i / 40) * 0.1 - 1.5, 0] });
  items.push({ name: 'near', position: [1, 1, 0] }, { name: 'far', position: [30, 0, 0] });
  const file = path.join(out, 'large-scene.json');
  fs.writeFileSync(file, JSON.stringify({ module: 'pellwyn', items, selection: ['near', 'far'], steps: [{ do: 'activate' }] }));
  return file;
}

test('a scene larger than the state lists says what it left out, and Fit still frames the selection', { timeout: 120000 }, async () => {
  await withStudio(chromium(), [crowdedScenario()], async (page) => {
    const selectionNote = await page.textContent('#selection-left-out');
    assert.match(selectionNote, /^702 more items not listed, 0 of them selected/);
    const boxes = await page.$$eval('#selection input', (inputs) => inputs.map((b) => ({ item: b.dataset.item, checked: b.checked, disabled: b.disabled })));
    assert.equal(boxes.length, 500);
    assert.ok(boxes.every((b) => b.disabled), 'a partial list does not change the selection');
    assert.deepEqual(boxes.filter((b) => b.checked).map((b) => b.item), ['near', 'far'], 'the selected are listed first');
    assert.match(await page.textContent('#keys-left-out'), /^6612 more rows not shown/);
    assert.match(await page.$eval('#view-0', (svg) => svg.closest('figure').querySelector('figcaption').textContent), /701 items in sight not drawn/, 'of the 1,201 in sight, far not among them');

    const drawn = () => page.$$eval('#view-0 g.item', (groups) => groups.map((g) => g.dataset.item));
    assert.ok(!(await drawn()).includes('far'), 'far starts out of sight');
    await page.click('#fit');
    await settled(page);
    const fitted = await drawn();
    assert.ok(fitted.includes('far') && fitted.includes('near'), 'Fit brings far into the front view: ' + fitted.length + ' drawn');
    await page.screenshot({ path: path.join(out, 'large-scene.png'), fullPage: true });
  });
});
