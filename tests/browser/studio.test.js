// studio.test.js: toolhost studio worked in a real browser (Debian's
// chromium, headless, driven by playwright-core), as a person would: choose
// an origin in Pellwyn's panel, drag in the front view, type a factor and
// press Apply, save the scenario. After each, the keys table and the panel
// must show what `toolhost run` gives for the same steps, and the saved
// scenario must replay to what the page shows. Then the page's words and
// keys (Ctrl+Z, Escape), its layout at a small and a large window, degrees
// for rotations, and panels whose controls never cover each other.
//
//   TOOLHOST            the toolhost program (default build/ci/host/toolhost/toolhost)
//   KELZU_BROWSER_OUT   where screenshots and scenario files go (default build/browser)
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { root, toolhost, out, startStudio, launchChromium, recordedSteps, viewPoint } = require('./harness');

// The demo scene `toolhost studio --tool pellwyn` starts from.
const demoItems = [
  { name: 'ball', position: [2, 0, 0] },
  { name: 'crate', position: [0, 1.5, -1] },
  { name: 'lamp', position: [-1, -1, 1] },
];

let studio, studioEnded, context, page;

// Waits until every step sent has been answered.
async function settled() {
  await page.waitForFunction(() => document.body.dataset.busy === '0');
}

async function shoot(name) {
  await page.screenshot({ path: path.join(out, name), fullPage: true });
}

// The page's keys table: exact values from the cells' data.
async function pageKeys() {
  return page.$$eval('#keys tbody tr', (rows) => rows.map((tr) => {
    const side = (name) => {
      const td = tr.querySelector('td[data-side="' + name + '"]');
      return { key: td.dataset.key === 'true', value: Number(td.dataset.value) };
    };
    return { item: tr.dataset.item, channel: tr.dataset.channel, before: side('before'), after: side('after'),
      change: tr.lastChild.textContent };
  }));
}

async function pageFloats() {
  return page.$$eval('#panel .control.float', (boxes) => boxes.map((b) =>
    ({ label: b.dataset.label, nth: Number(b.dataset.nth), value: Number(b.dataset.value) })));
}

function runJson(scenarioPath) {
  return JSON.parse(execFileSync(toolhost, ['run', scenarioPath, '--json'], { encoding: 'utf8' }));
}

// `toolhost run`'s keys and float fields, in the page's terms.
function expectedFrom(report) {
  return {
    keys: report.channels.map((c) => ({ item: c.item, channel: c.channel, before: c.before, after: c.after, change: c.change })),
    floats: report.panel.fields.filter((f) => f.kind === 'float').map((f) => ({ label: f.label, nth: f.nth, value: f.value })),
  };
}

async function assertPageShows(report, what) {
  const expected = expectedFrom(report);
  assert.deepEqual(await pageKeys(), expected.keys, what + ': the keys table');
  assert.deepEqual(await pageFloats(), expected.floats, what + ': the panel\'s fields');
}

function writeScenario(name, steps) {
  const file = path.join(out, name);
  fs.writeFileSync(file, JSON.stringify({ module: 'pellwyn', items: demoItems, steps }, null, 2));
  return file;
}

// A window pixel of viewport `index` as a point on the page.
const pagePoint = (index, x, y) => viewPoint(page, index, x, y);

const recordFile = path.join(out, 'recorded.json');

// The steps of the tests before, as a scenario a test starts from.
const dragged = [
  { do: 'activate' },
  { do: 'choose', control: 'Origin', entry: 'Custom' },
  { do: 'down', viewport: 'front', pixel: [250, 200] },
  { do: 'move', pixel: [300, 200] },
  { do: 'up', pixel: [300, 200] },
];
const applied = [...dragged, { do: 'type', control: 'X', value: 2 }, { do: 'press', control: 'Apply' }];

// Each test starts on a studio of its own, recording to recordFile: the
// demo scene with Pellwyn, or `steps` played on it, so that each passes
// alone and in any order.
async function fresh(steps) {
  if (page) await page.close();
  if (studio && studio.exitCode === null) {
    studio.kill('SIGINT');
    await studioEnded;
  }
  const args = steps ? [writeScenario('start.json', steps)] : ['--tool', 'pellwyn'];
  const started = startStudio([...args, '--record', recordFile]);
  studioEnded = started.ended;
  studio = started.child;
  const address = await started.address;
  page = await context.newPage();
  page.on('pageerror', (e) => { throw e; });
  await page.goto(address);
  await page.waitForSelector('#panel .control');
  await settled();
}

before(async () => {
  fs.mkdirSync(out, { recursive: true });
  // A fresh profile each run.
  context = await launchChromium('studio', { acceptDownloads: true });
});

after(async () => {
  if (context) await context.close();
  if (studio && studio.exitCode === null) studio.kill('SIGINT');
});

test('the page opens on the demo scene with the tool active', async () => {
  await fresh();
  await shoot('studio-start.png');
  assert.equal(await page.locator('#tool').textContent(), 'Kelzu_Pellwyn');
  assert.deepEqual(await page.$$eval('#views svg', (s) => s.map((v) => v.dataset.view)), ['front', 'top', 'side']);
  await assertPageShows(runJson(writeScenario('expected-start.json', [{ do: 'activate' }])), 'at the start');
});

test('a drag in the front view keys what toolhost run keys for the same steps', async () => {
  await fresh();
  await page.selectOption('.control.choice[data-label="Origin"] select', { label: 'Custom' });
  await settled();
  // Press away from the origin cross, drag 50 screen pixels right: the
  // user guide's rate, Scale by 1.5.
  const [x0, y0] = await pagePoint(0, 250, 200);
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move(x0 + 50, y0, { steps: 8 });
  await page.mouse.up();
  await settled();
  await shoot('studio-drag.png');

  // The view's window is the size it is drawn at, recorded before the
  // press, and the drag is 50 window pixels.
  const size = await page.$eval('#view-0', (svg) => svg.getBoundingClientRect().toJSON());
  const steps = recordedSteps(recordFile);
  const framed = steps.find((s) => s.do === 'frame' && !s.viewport);
  assert.deepEqual(framed.size, [Math.round(size.width), Math.round(size.height)], 'the front view framed at its size');
  assert.ok(steps.indexOf(framed) < steps.findIndex((s) => s.do === 'down'), 'before the press');
  const down = steps.find((s) => s.do === 'down'), up = steps.find((s) => s.do === 'up');
  assert.deepEqual([up.pixel[0] - down.pixel[0], up.pixel[1] - down.pixel[1]], [50, 0], '50 screen pixels are 50 window pixels');

  const expected = runJson(writeScenario('expected-drag.json', [
    { do: 'activate' },
    { do: 'choose', control: 'Origin', entry: 'Custom' },
    { do: 'down', viewport: 'front', pixel: [250, 200] },
    { do: 'move', pixel: [300, 200] },
    { do: 'up', pixel: [300, 200] },
  ]));
  await assertPageShows(expected, 'after the drag');
  const ball = expected.channels.find((c) => c.item === 'ball' && c.channel === 'Position.X');
  assert.deepEqual(ball.after, { key: true, value: 3 }, 'the ball is keyed 1.5 times as far from the origin');
});

test('a typed factor and Apply, saved as a scenario, replay to what the page shows', async () => {
  await fresh(dragged);
  const field = page.locator('.control.float[data-label="X"][data-nth="1"] input');
  await field.fill('2');
  await field.press('Enter');
  await page.click('.control.button[data-label="Apply"] button');
  await settled();
  await shoot('studio-apply.png');

  const saving = page.waitForEvent('download');
  await page.click('#save');
  const saved = path.join(out, 'saved.json');
  await (await saving).saveAs(saved);

  const replayed = runJson(saved);
  await assertPageShows(replayed, 'the saved scenario replayed');
  const ball = replayed.channels.find((c) => c.item === 'ball' && c.channel === 'Position.X');
  assert.equal(ball.after.value, 6, 'Apply scales the ball\'s 3 by the typed 2');
  const replayedAs = (scenario) => ({ ...runJson(scenario), scenario: '' });
  assert.deepEqual(replayedAs(recordFile), replayedAs(saved), '--record keeps what Save gives');
});

test('a refused step is told in the page\'s words, and Ctrl+Z takes back the step before', { timeout: 60000 }, async () => {
  await fresh(applied);
  await page.click('#done');
  await settled();
  // Done, after the views' sizes it took with it.
  const steps = Number(await page.evaluate(() => document.body.dataset.steps)) - 1;
  assert.match(await page.locator('#tool').textContent(), /not active: press Activate/);
  const [x, y] = await pagePoint(0, 250, 200);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 20, y, { steps: 2 });
  await page.mouse.up();
  await settled();
  const message = await page.locator('#message').textContent();
  assert.equal(message, 'Step ' + (steps + 2) + ' (press in a view): the tool is done: press Activate to use it again');
  assert.doesNotMatch(message, /"activate" step|\(down\)/, 'no scenario-file words: ' + message);
  assert.equal(Number(await page.evaluate(() => document.body.dataset.steps)), steps + 1, 'the refused press is not kept');

  await page.keyboard.press('Control+z');
  await settled();
  assert.equal(Number(await page.evaluate(() => document.body.dataset.steps)), steps, 'Ctrl+Z takes back Done');
  assert.equal(await page.locator('#tool').textContent(), 'Kelzu_Pellwyn');
  // The views' sizes went with Done, and stay.
  assert.match(await page.locator('#status').textContent(), /last: draw side view in \d+ \u00D7 \d+ px$/, 'the last step, as a sentence');

  // Undo takes back the side view's size too: the view stays drawn one
  // screen pixel to one window pixel, and its size goes with the next step.
  await page.keyboard.press('Control+z');
  await settled();
  const drawn = await page.$eval('#view-2', (svg) => svg.getBoundingClientRect().toJSON());
  assert.equal(await page.getAttribute('#view-2', 'data-size'), Math.round(drawn.width) + ' ' + Math.round(drawn.height));
  await page.click('#close');
  await settled();
  const last = recordedSteps(recordFile).slice(-2);
  assert.deepEqual(last.map((s) => s.do), ['frame', 'close'], JSON.stringify(last));
  assert.deepEqual([last[0].viewport, last[0].size], [2, [Math.round(drawn.width), Math.round(drawn.height)]]);
});

test('Escape during a drag releases the mouse where it was pressed', { timeout: 60000 }, async () => {
  await fresh(applied);
  const [x0, y0] = await pagePoint(0, 250, 200);
  const [x1, y1] = await pagePoint(0, 310, 230);
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move(x1, y1, { steps: 6 });
  await settled();
  await page.keyboard.press('Escape');
  await page.mouse.up();
  await settled();

  const recorded = recordedSteps(recordFile);
  assert.deepEqual(recorded[recorded.length - 1], { do: 'up', pixel: [250, 200] }, 'the release is at the press');
  const expected = runJson(writeScenario('expected-escape.json', [
    { do: 'activate' },
    { do: 'choose', control: 'Origin', entry: 'Custom' },
    { do: 'down', viewport: 'front', pixel: [250, 200] },
    { do: 'move', pixel: [300, 200] },
    { do: 'up', pixel: [300, 200] },
    { do: 'type', control: 'X', value: 2 },
    { do: 'press', control: 'Apply' },
    { do: 'down', viewport: 'front', pixel: [250, 200] },
    { do: 'up', pixel: [250, 200] },
  ]));
  await assertPageShows(expected, 'after a drag let go with Escape');
  await page.click('#steps-section summary');
  assert.equal(await page.locator('#steps li').last().textContent(), 'click in front view at 250, 200 px');
});

test('keyboard focus shows on the header\'s buttons and the panel\'s fields', { timeout: 60000 }, async () => {
  await fresh();
  for (const selector of ['#undo', '.control.float[data-label="X"] input', '.control.choice select']) {
    await page.locator(selector).first().focus();
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    const outline = await page.evaluate(() => {
      const style = getComputedStyle(document.activeElement);
      return style.outlineStyle + ' ' + style.outlineWidth;
    });
    assert.equal(outline, 'solid 2px', selector + ' shows its focus');
  }
});

// The boxes of two elements meet when they share more than an edge.
const meets = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

async function panelOverlaps(onPage) {
  const boxes = await onPage.$$eval('#panel .control', (controls) => controls.map((c) => {
    const r = c.getBoundingClientRect();
    return { name: c.dataset.kind + ' ' + c.dataset.label + ' ' + c.dataset.nth, x: r.x, y: r.y, width: r.width, height: r.height };
  }));
  assert.ok(boxes.length > 3, 'the panel has controls');
  const found = [];
  for (let i = 0; i < boxes.length; ++i)
    for (let j = i + 1; j < boxes.length; ++j)
      if (meets(boxes[i], boxes[j])) found.push(boxes[i].name + ' / ' + boxes[j].name);
  return found;
}

test('at 1024 x 700 the views sit in a row and the panel and keys are in sight; at 1600 x 900 the views fill the row', { timeout: 60000 }, async () => {
  await fresh();
  await page.setViewportSize({ width: 1024, height: 700 });
  await shoot('studio-1024x700.png');
  const inside = (box) => box.x >= 0 && box.y >= 0 && box.x + box.width <= 1024 && box.y + box.height <= 700;
  for (const selector of ['#tool-panel', '#panel', '#keys-section', '#keys thead']) {
    const box = await page.locator(selector).boundingBox();
    assert.ok(inside(box), selector + ' lies inside the window: ' + JSON.stringify(box));
  }
  const views = await page.$$eval('#views figure', (f) => f.map((e) => e.getBoundingClientRect().toJSON()));
  assert.equal(new Set(views.map((v) => Math.round(v.y))).size, 1, 'the three views in one row');
  assert.ok(views.every((v) => v.x + v.width <= 1024), 'the views shrink to the window');
  const panel = await page.locator('#panel').boundingBox();
  const keys = await page.locator('#keys-section').boundingBox();
  assert.ok(keys.x >= panel.x + panel.width, 'the keys beside the panel');

  await page.setViewportSize({ width: 1600, height: 900 });
  await shoot('studio-1600x900.png');
  // The views share the row: no large empty area beside them.
  const row = await page.$$eval('#views figure', (f) => f.map((e) => e.getBoundingClientRect().toJSON()));
  const main = await page.locator('#views').boundingBox();
  assert.ok(row[2].x + row[2].width >= main.x + main.width - 2, 'the views reach the row\'s end: ' + JSON.stringify(row));
  assert.ok(row.every((v) => Math.abs(v.width - row[0].width) < 1), 'the views share the width alike');
  const panelWide = await page.locator('#panel').boundingBox();
  assert.ok(panelWide.y + panelWide.height <= 900, 'the panel in sight at 1600 x 900: ' + JSON.stringify(panelWide));
  const table = await page.locator('#keys').boundingBox();
  const section = await page.locator('#keys-section').boundingBox();
  assert.ok(section.width <= table.width + 40, 'the keys section as wide as its table');
  await page.setViewportSize({ width: 1300, height: 1000 });
  assert.deepEqual(await panelOverlaps(page), [], 'Pellwyn\'s panel');
});

test('a view enlarged fills the view area, draws its window at its new size, and goes back', { timeout: 60000 }, async () => {
  await fresh();
  const sizes = () => page.$$eval('#views svg', (s) => s.map((e) => e.dataset.size));
  const before = await sizes();
  // Double-click on the title, then the button: both enlarge and go back.
  await page.dblclick('#views figure:nth-child(2) .view-title');
  await page.waitForFunction(() => document.querySelector('#view-1').getBoundingClientRect().width > 900);
  await page.waitForFunction(() => document.querySelector('#view-1').dataset.size.split(' ')[0] > 900);
  await shoot('studio-enlarged.png');
  assert.deepEqual(await page.$$eval('#views figure', (f) => f.map((e) => getComputedStyle(e).display !== 'none')),
    [false, true, false], 'the others step aside');
  const box = await page.locator('#view-1').boundingBox();
  const main = await page.locator('#views').boundingBox();
  assert.ok(box.width >= main.width - 4, 'as wide as the view area');
  const size = (await page.getAttribute('#view-1', 'data-size')).split(' ').map(Number);
  assert.deepEqual(size, [Math.round(box.width), Math.round(box.height)], 'its window is the size it is drawn at');
  // What it showed, larger: the world origin stays in the middle.
  const [cx, cy] = (await page.getAttribute('#view-1', 'data-center')).split(' ').map(Number);
  assert.ok(Math.abs(cx - size[0] / 2) < 1 && Math.abs(cy - size[1] / 2) < 1, 'the origin in the middle: ' + [cx, cy]);

  await page.click('#views figure:nth-child(2) .enlarge');
  await page.waitForFunction((was) => document.querySelector('#view-1').dataset.size === was, before[1]);
  assert.deepEqual(await sizes(), before, 'back to the row, each view its size again');
});

test('a click in a view selects the item under it, Shift adds or takes out, and the tool never sees it', { timeout: 60000 }, async () => {
  await fresh();
  const ball = await page.$eval('#view-0 g.item[data-item="ball"] circle:last-of-type',
    (c) => [Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))]);
  const crate = await page.$eval('#view-0 g.item[data-item="crate"] circle:last-of-type',
    (c) => [Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))]);
  const selected = () => page.$$eval('#selection input', (b) => b.filter((x) => x.checked).map((x) => x.dataset.item));
  // A click as a hand makes it: the pointer shakes a pixel or so between
  // the press and the release.
  const clickAt = async ([x, y], shift) => {
    if (shift) await page.keyboard.down('Shift');
    const [px, py] = await pagePoint(0, x + 2, y - 1);
    await page.mouse.move(px, py);
    await page.mouse.down();
    await page.mouse.move(px + 1, py + 1);
    await page.mouse.up();
    if (shift) await page.keyboard.up('Shift');
    await settled();
  };
  await clickAt(ball);
  assert.deepEqual(await selected(), ['ball'], 'a click selects the ball alone');
  await clickAt(crate, true);
  assert.deepEqual(await selected(), ['ball', 'crate'], 'Shift adds the crate');
  await clickAt(ball, true);
  assert.deepEqual(await selected(), ['crate'], 'Shift on a selected item takes it out');
  const steps = Number(await page.evaluate(() => document.body.dataset.steps));
  await clickAt([5, 5]);
  assert.deepEqual(await selected(), ['crate'], 'a click on no item changes nothing');
  assert.equal(Number(await page.evaluate(() => document.body.dataset.steps)), steps, 'and takes no step');

  const recorded = recordedSteps(recordFile);
  assert.deepEqual(recorded.filter((s) => s.do === 'select').map((s) => s.items), [['ball'], ['ball', 'crate'], ['crate']]);
  assert.ok(!recorded.some((s) => ['down', 'up', 'move'].includes(s.do)), 'no press reached the tool: ' + JSON.stringify(recorded));
  assert.ok(recorded.every((s) => s.do !== 'frame' || s.size), 'each view went with its size');
  await page.click('#steps-section summary');
  assert.match(await page.locator('#steps li').last().textContent(), /^select crate$/);
});

// A second studio on a scenario, in its own page; ended when done with.
async function withStudio(args, work) {
  const started = startStudio(args);
  const other = await context.newPage();
  try {
    await other.goto(await started.address);
    await other.waitForSelector('#panel .control');
    await other.waitForFunction(() => document.body.dataset.busy === '0');
    await work(other);
  } finally {
    await other.close();
    started.child.kill('SIGINT');
  }
}

test('Shift held through a drag sends the modifier with every step of it, and the drag scales ten times faster', { timeout: 60000 }, async () => {
  const recordedFile = path.join(out, 'recorded-shift.json');
  await withStudio(['--tool', 'pellwyn', '--record', recordedFile], async (other) => {
    const settledOther = () => other.waitForFunction(() => document.body.dataset.busy === '0');
    await other.selectOption('.control.choice[data-label="Origin"] select', { label: 'Custom' });
    await settledOther();
    await other.keyboard.down('Shift');
    await other.mouse.move(...await viewPoint(other, 0, 250, 200));
    await other.mouse.down();
    await other.mouse.move(...await viewPoint(other, 0, 300, 200), { steps: 8 });
    await other.mouse.up();
    await other.keyboard.up('Shift');
    await settledOther();

    const steps = recordedSteps(recordedFile);
    const mouseSteps = steps.filter((s) => ['down', 'move', 'up', 'drag'].includes(s.do));
    assert.ok(mouseSteps.some((s) => s.do === 'move'), 'the drag was recorded with its moves: ' + JSON.stringify(steps));
    for (const step of mouseSteps)
      assert.equal(step.modifier, true, 'every step of the drag holds the modifier: ' + JSON.stringify(step));
    // 50 pixels with the modifier: a factor of 1 + 50 * 0.1, so the ball's 2 becomes 12.
    const replayed = runJson(recordedFile);
    const ball = replayed.channels.find((c) => c.item === 'ball' && c.channel === 'Position.X');
    assert.deepEqual(ball.after, { key: true, value: 12 }, 'the ball keyed at the modifier\'s rate');
  });
});

test('Tamsery: rotations in degrees, the drag read as a sentence, a panel with nothing covered', { timeout: 60000 }, async () => {
  await withStudio([path.join(root, 'examples/tamsery-rotate.json')], async (other) => {
    await other.screenshot({ path: path.join(out, 'studio-tamsery.png') });
    await other.setViewportSize({ width: 1024, height: 700 });
    await other.screenshot({ path: path.join(out, 'studio-tamsery-1024x700.png') });
    const panel = await other.locator('#panel').boundingBox();
    assert.ok(panel.x + panel.width <= 1024 && panel.y + panel.height <= 700, 'the panel in sight: ' + JSON.stringify(panel));
    assert.deepEqual(await panelOverlaps(other), [], 'at the smaller scale too');
    // Apply keeps the panel's title and choices in sight: nothing scrolls.
    await other.click('.control.button[data-label="Apply"] button');
    await other.waitForFunction(() => document.body.dataset.busy === '0');
    await other.screenshot({ path: path.join(out, 'studio-tamsery-1024x700-applied.png') });
    const seen = await other.$$eval('#panel-title, #panel .control.choice', (e) => e.map((x) => {
      const r = x.getBoundingClientRect(), holder = document.getElementById('tool-panel').getBoundingClientRect();
      return { what: x.id || x.dataset.label, top: r.top, bottom: r.bottom, inside: r.top >= holder.top && r.bottom <= holder.bottom && r.bottom <= 700 };
    }));
    assert.ok(seen.length >= 3 && seen.every((x) => x.inside), 'the title and choices in sight after Apply: ' + JSON.stringify(seen));
    const rotations = await other.$$eval('#keys tbody tr', (rows) => rows
      .filter((tr) => tr.dataset.channel.startsWith('Rotation.'))
      .map((tr) => Array.from(tr.querySelectorAll('td[data-side]')).map((td) => ({ text: td.textContent, value: Number(td.dataset.value), key: td.dataset.key === 'true' }))));
    assert.ok(rotations.length > 0, 'rotation rows');
    let turned = false;
    for (const cell of rotations.flat()) {
      const degrees = (cell.value * 180 / Math.PI).toFixed(3).replace(/\.?0+$/, '').replace(/^-0$/, '0') + '\u00B0';
      assert.equal(cell.text, cell.key ? degrees : '(' + degrees + ')');
      if (Math.abs(cell.value) > 0.01 && Math.abs(cell.value - 0.25) > 1e-9) turned = true;
    }
    assert.ok(turned, 'the drag turned something');
    await other.click('#steps-section summary');
    const sentences = await other.$$eval('#steps li', (l) => l.map((e) => e.textContent));
    assert.deepEqual(sentences.slice(0, 4), [
      'press Activate', 'choose Rotate for Method', 'pick pivot', 'drag in front view by 90, 20 px from 600, 100 with the modifier']);
    // Apply took the views' sizes at 1024 x 700 with it.
    assert.deepEqual(sentences.slice(4).map((t) => t.replace(/\d+ \u00D7 \d+/, 'W \u00D7 H')), [
      'draw front view in W \u00D7 H px', 'draw top view in W \u00D7 H px', 'draw side view in W \u00D7 H px', 'press Apply']);
    assert.deepEqual(await panelOverlaps(other), []);
  });
});

test('Vestral++: its panel with nothing covered', { timeout: 60000 }, async () => {
  await withStudio(['--tool', 'vestral'], async (other) => {
    await other.screenshot({ path: path.join(out, 'studio-vestral.png') });
    assert.deepEqual(await panelOverlaps(other), []);
  });
});

test('Ctrl-C ends the studio cleanly', async () => {
  await fresh();
  studio.kill('SIGINT');
  assert.deepEqual(await studioEnded, { code: 0, signal: null });
});
