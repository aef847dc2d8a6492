// timeline.test.js: the studio's time bar in a real browser (Debian's
// chromium, headless, through playwright-core): keys made at one time stay
// on the bar and in the "all keys" table after the time moves on; dragging
// the handle previews the host's samples and letting go sets the time; play
// moves an item along its keys round and round without recording a step;
// the arrow keys step frames and jump between keys; the bar, panel and keys
// fit a 1024 x 700 window.
//
//   TOOLHOST            the toolhost program (default build/ci/host/toolhost/toolhost)
//   KELZU_BROWSER_OUT   where screenshots go (default build/browser)
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { out, startStudio, launchChromium } = require('./harness');

let studio, context, page;

async function settled() {
  await page.waitForFunction(() => document.body.dataset.busy === '0');
}

const stepCount = () => page.evaluate(() => Number(document.body.dataset.steps));
// The session's current time, as the page last drew it.
const sessionTime = () => page.evaluate(() => Number(document.body.dataset.time));

async function setTime(value) {
  await page.fill('#time', String(value));
  await page.click('#set-time');
  await settled();
}

// A drag of 50 pixels to the right in the front view, away from Pellwyn's
// origin at the world origin: every selected item 1.5 times as far from it.
async function dragRight() {
  const box = await page.locator('#view-0').boundingBox();
  const at = (x, y) => [box.x + x * box.width / 640, box.y + y * box.height / 480];
  await page.mouse.move(...at(500, 400));
  await page.mouse.down();
  await page.mouse.move(...at(550, 400), { steps: 5 });
  await page.mouse.up();
  await settled();
}

// Where the front view draws an item: its filled dot and its hollow ring.
async function frontMarks(item) {
  return page.$eval('#view-0 g.item[data-item="' + item + '"]', (g) => {
    const [ring, dot] = g.querySelectorAll('circle');
    return { ring: [Number(ring.getAttribute('cx')), Number(ring.getAttribute('cy'))],
             dot: [Number(dot.getAttribute('cx')), Number(dot.getAttribute('cy'))] };
  });
}

// The point on the page where the time bar shows time t.
async function barPoint(t) {
  const range = await page.evaluate(() => {
    const bar = document.getElementById('timeline').dataset;
    return { start: Number(bar.start), end: Number(bar.end) };
  });
  const box = await page.locator('#timeline-tracks').boundingBox();
  return [box.x + (t - range.start) / (range.end - range.start) * box.width, box.y + box.height / 2];
}

// Each test starts on a studio of its own, the demo scene with Pellwyn's
// origin set to Custom at the world origin, so that each passes alone.
async function fresh() {
  if (page) await page.close();
  if (studio && studio.exitCode === null) studio.kill('SIGINT');
  const started = startStudio(['--tool', 'pellwyn']);
  studio = started.child;
  const address = await started.address;
  page = await context.newPage();
  page.on('pageerror', (e) => { throw e; });
  await page.goto(address);
  await page.waitForSelector('#panel .control');
  await settled();
  await page.selectOption('.control.choice[data-label="Origin"] select', { label: 'Custom' });
  await settled();
}

// The ball keyed at 3 at 1 s and at 4.5 at 2 s, the time left at 2 s.
async function keyedAtOneAndTwo() {
  await setTime(1);
  await dragRight();
  await setTime(2);
  await dragRight();
}

before(async () => {
  fs.mkdirSync(out, { recursive: true });
  context = await launchChromium('timeline');
});

after(async () => {
  if (context) await context.close();
  if (studio && studio.exitCode === null) studio.kill('SIGINT');
});

test('a key made at time 1 stays on the bar and in "all keys" at time 2', { timeout: 60000 }, async () => {
  await fresh();
  await setTime(1);
  await dragRight();
  await setTime(2);

  assert.equal(await page.locator('#timeline .track[data-item="ball"] .tick[data-time="1"]').count(), 1,
    'the ball\'s row has a tick at 1 s');
  const nowRow = await page.$eval('#keys tr[data-item="ball"][data-channel="Position.X"] td[data-side="after"]',
    (td) => ({ key: td.dataset.key, text: td.textContent }));
  assert.deepEqual(nowRow, { key: 'false', text: '(3.000000)' }, 'at 2 s the ball holds its key\'s value, unkeyed');

  await page.check('input[name="keys-mode"][value="all"]');
  assert.ok(await page.locator('#keys').isHidden(), 'one mode at a time');
  const all = await page.$$eval('#all-keys tbody tr', (rows) => rows.map((tr) =>
    [tr.dataset.item, tr.dataset.channel, Number(tr.dataset.time), Number(tr.dataset.value)]));
  assert.deepEqual(all.filter((r) => r[0] === 'ball'), [
    ['ball', 'Position.X', 1, 3], ['ball', 'Position.Y', 1, 0], ['ball', 'Position.Z', 1, 0]]);
  await page.check('input[name="keys-mode"][value="now"]');

  // The hollow ring is where the ball would be at 2 s without the session's
  // steps (2, 0, 0); the dot where its key holds it (3, 0, 0).
  assert.deepEqual(await frontMarks('ball'), { ring: [420, 240], dot: [470, 240] });
});

test('the handle previews the host\'s samples while dragged and sets the time when let go', { timeout: 60000 }, async () => {
  await fresh();
  await setTime(1);
  await dragRight();
  await setTime(2);
  await dragRight(); // a second key at 2 s: the ball goes from 3 at 1 s to 4.5 at 2 s
  assert.deepEqual((await frontMarks('ball')).dot, [545, 240]);
  const steps = await stepCount();

  await page.mouse.move(...await barPoint(2));
  await page.mouse.down();
  await page.mouse.move(...await barPoint(1.5), { steps: 4 });
  assert.equal(await page.evaluate(() => document.getElementById('timeline').dataset.preview), '45');
  assert.deepEqual((await frontMarks('ball')).dot, [507.5, 240], 'half way between the keys, as the host evaluates it');
  assert.equal(await page.locator('#view-0 .path[data-item="ball"]').count(), 1, 'the ball\'s path is drawn');
  assert.equal(await stepCount(), steps, 'a preview records nothing');
  await page.mouse.up();
  await settled();

  assert.equal(await stepCount(), steps + 1);
  assert.equal(await sessionTime(), 1.5);
  assert.equal(await page.inputValue('#time'), '1.5');
  assert.deepEqual((await frontMarks('ball')).dot, [507.5, 240]);

  await page.click('#frame-next');
  await settled();
  assert.equal(await sessionTime(), 46 / 30, 'a frame on at 30 fps');
  await page.click('#frame-back');
  await page.click('#frame-back');
  await settled();
  assert.equal(await sessionTime(), 44 / 30);
  assert.equal(await stepCount(), steps + 4, 'each frame key is a time step');
});

test('play loops over the keys until Space stops it, records nothing, and Escape goes back to the current time', { timeout: 60000 }, async () => {
  await fresh();
  await keyedAtOneAndTwo();
  await setTime(44 / 30);
  const steps = await stepCount();
  const ballX = () => page.evaluate(() => Number(document.querySelector('#view-0 g.item[data-item="ball"] circle:last-of-type').getAttribute('cx')));
  // Space on a focused button plays, and does not press the button too.
  await page.locator('#frame-next').focus();
  await page.keyboard.press('Space');
  const played = await page.evaluate(() => new Promise((resolve) => {
    const ball = () => Number(document.querySelector('#view-0 g.item[data-item="ball"] circle:last-of-type').getAttribute('cx'));
    const seen = [];
    const look = () => {
      if (document.getElementById('timeline').dataset.playing !== '1') return resolve({ seen, stopped: true });
      seen.push(ball());
      // Back at the start of the keys: it went round.
      if (seen.length > 1 && seen[seen.length - 1] < seen[seen.length - 2] - 1) return resolve({ seen, stopped: false });
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }));
  const xs = played.seen;
  assert.equal(played.stopped, false, 'still playing past the last key: ' + xs);
  const firstRound = xs.slice(0, -1);
  for (let i = 1; i < firstRound.length; ++i) assert.ok(firstRound[i] >= firstRound[i - 1], 'the ball only moves right: ' + xs);
  assert.ok(firstRound[0] >= 470 + 75 * 14 / 30 - 0.1 && firstRound[0] < 510, 'from about frame 44: ' + xs);
  assert.ok(firstRound[firstRound.length - 1] > 535, 'near the last key: ' + xs);
  assert.ok(xs[xs.length - 1] < 480, 'round to the first key: ' + xs);

  await page.keyboard.press('Space');
  const paused = await page.evaluate(() => document.getElementById('timeline').dataset);
  assert.equal(paused.playing, '0', 'Space stops it');
  assert.notEqual(paused.preview, '', 'the views stay where it stopped');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('timeline').dataset.preview), '');
  assert.equal(await ballX(), 470 + 75 * 14 / 30, 'back at the current time');
  assert.equal(await stepCount(), steps, 'playing records nothing');
});

test('arrow keys step a frame wherever the focus is, with Shift jump between keys; time steps read as frames', { timeout: 60000 }, async () => {
  await fresh();
  await keyedAtOneAndTwo(); // keys at frames 30 and 60, the time at 60
  const atFrame = (frame) => page.waitForFunction((f) => document.body.dataset.busy === '0' &&
    Math.round(Number(document.body.dataset.time) * 30) === f && document.body.dataset.drawn === '1', frame);
  const start = await stepCount();
  await page.locator('#fit').focus();
  await page.keyboard.press('ArrowLeft');
  await atFrame(59);
  await page.keyboard.press('Shift+ArrowLeft');
  await atFrame(30);
  await page.keyboard.press('Shift+ArrowLeft'); // no key before: nothing happens
  await page.keyboard.press('Shift+ArrowRight');
  await atFrame(60);
  await page.evaluate(() => document.activeElement.blur()); // the focus on nothing
  await page.keyboard.press('ArrowRight');
  await atFrame(61);
  assert.equal(await stepCount(), start + 4, 'a step each, none for the key that is not there');
  // In the time field the arrows move the caret.
  await page.locator('#time').focus();
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Shift+ArrowLeft');
  await page.keyboard.press('Enter');
  await settled();
  assert.equal(await stepCount(), start + 5, 'only the time field\'s own step');
  await atFrame(61);

  await setTime(23 / 30);
  await page.click('#steps-section summary');
  assert.equal(await page.locator('#steps li').last().textContent(), 'set the time to frame 23 (0.767 s)');
  await setTime(0.7654321);
  assert.equal(await page.locator('#steps li').last().textContent(), 'set the time to 0.765 s');
  assert.match(await page.locator('#timeline-readout').textContent(), /^between frames 22 and 23 \u00B7 0\.765 s at 30 fps$/);
});

test('at 1024 x 700 the views, time bar, panel and keys are in sight; 1600 x 900 stretches nothing', { timeout: 60000 }, async () => {
  await fresh();
  await keyedAtOneAndTwo();
  await page.setViewportSize({ width: 1024, height: 700 });
  await page.screenshot({ path: path.join(out, 'timeline-1024x700.png') });
  const inside = (box) => box.x >= 0 && box.y >= 0 && box.x + box.width <= 1024 && box.y + box.height <= 700;
  for (const selector of ['#views', '#timeline', '#tool-panel', '#panel', '#keys-section', '#keys thead'])
    assert.ok(inside(await page.locator(selector).boundingBox()), selector + ' lies inside the window');
  const views = await page.$$eval('#views figure', (f) => f.map((e) => e.getBoundingClientRect().toJSON()));
  assert.equal(new Set(views.map((v) => Math.round(v.y))).size, 1, 'the views in one row');
  const panel = await page.locator('#panel').boundingBox();
  const keys = await page.locator('#keys-section').boundingBox();
  assert.ok(keys.x >= panel.x + panel.width, 'the keys beside the panel');

  await page.setViewportSize({ width: 1600, height: 900 });
  await page.screenshot({ path: path.join(out, 'timeline-1600x900.png') });
  const wide = await page.$$eval('#views svg', (s) => s.map((e) => e.getBoundingClientRect().width));
  assert.ok(wide.every((w) => w <= 384), 'the views keep their size: ' + wide);
  const ticks = await page.$$eval('#timeline .tick', (t) => t.map((e) => e.getBoundingClientRect().width));
  assert.ok(ticks.every((w) => w < 16), 'ticks stay small: ' + ticks);
  const row = await page.locator('#views').evaluate((v) => {
    const figures = Array.from(v.children).map((f) => f.getBoundingClientRect());
    return figures[figures.length - 1].right - figures[0].left;
  });
  const bar = await page.locator('#timeline').boundingBox();
  assert.ok(bar.width <= row + 2, 'the time bar as wide as the views: ' + bar.width + ' > ' + row);

});

test('the picture for the guide: three keys, all listed, the handle held between two; Escape lets it go', { timeout: 60000 }, async () => {
  await fresh();
  await keyedAtOneAndTwo();
  await page.setViewportSize({ width: 1024, height: 700 });
  await setTime(0);
  // 50 pixels left of the press: every item three quarters as far from the origin.
  const box = await page.locator('#view-0').boundingBox();
  const at = (x, y) => [box.x + x * box.width / 640, box.y + y * box.height / 480];
  await page.mouse.move(...at(550, 400));
  await page.mouse.down();
  await page.mouse.move(...at(500, 400), { steps: 5 });
  await page.mouse.up();
  await settled();
  // The views stay put through the drag at this width, whatever the header's
  // status says meanwhile.
  const lastStep = await page.$eval('#steps li:last-child', (li) => li.title.split('\n').pop());
  assert.equal(JSON.parse(lastStep).pixel.join(), '500,400');
  await page.check('input[name="keys-mode"][value="all"]');
  assert.deepEqual(await page.$$eval('#all-keys tr[data-item="ball"][data-channel="Position.X"]',
    (rows) => rows.map((tr) => [Number(tr.dataset.time), Number(tr.dataset.value)])), [[0, 1.5], [1, 3], [2, 4.5]]);
  const steps = await stepCount();
  await page.mouse.move(...await barPoint(0.2));
  await page.mouse.down();
  await page.mouse.move(...await barPoint(0.7), { steps: 3 });
  await page.screenshot({ path: path.join(out, 'studio-timeline.png') });
  // Escape lets go of the handle without setting the time.
  await page.keyboard.press('Escape');
  await page.mouse.up();
  await settled();
  assert.equal(await stepCount(), steps);
  assert.equal(await page.evaluate(() => document.getElementById('timeline').dataset.preview), '');
  assert.deepEqual((await frontMarks('ball')).dot, [395, 240], 'the ball back at its key at 0 s');
});

// The bar holds at most five rows: five keyed channels get a row each, a
// sixth turns them into a row per item; five items keep a row each, a sixth
// folds the last two into one row of "2 more items".
test('five rows at most: a channel each up to five, then an item each, then the rest in one', { timeout: 60000 }, async () => {
  await fresh();
  const rows = (items, channelsEach) => page.evaluate(async ([n, m]) => {
    const { rowsOf } = await import(new URL('timeline.js', document.querySelector('script[type="module"]').src));
    const keys = [];
    for (let i = 0; i < n; ++i)
      for (let c = 0; c < m; ++c) keys.push({ item: 'item' + i, channel: 'Position.' + 'XYZ'[c % 3] + c, times: [i] });
    return rowsOf({ keys }).map((r) => r.label);
  }, [items, channelsEach]);
  assert.deepEqual(await rows(1, 5), ['item0 Position.X0', 'item0 Position.Y1', 'item0 Position.Z2', 'item0 Position.X3',
    'item0 Position.Y4']);
  assert.deepEqual(await rows(2, 3), ['item0', 'item1']);
  assert.deepEqual(await rows(5, 2), ['item0', 'item1', 'item2', 'item3', 'item4']);
  assert.deepEqual(await rows(6, 1), ['item0', 'item1', 'item2', 'item3', '2 more items']);
});

test('the handle, the readout and the time field show the session\'s time after frame keys, Undo, Escape and a refused step', { timeout: 60000 }, async () => {
  await fresh();
  const drawnAll = () => page.waitForFunction(() => document.body.dataset.busy === '0' && document.body.dataset.drawn === '1');
  const expectFrame = async (expected, what) => {
    await drawnAll();
    const shown = await page.evaluate(() => {
      const bar = document.getElementById('timeline').dataset;
      const tl = { start: Number(bar.start), end: Number(bar.end), fps: Number(bar.fps) };
      const time = Number(document.body.dataset.time);
      const at = (t) => (100 * (t - tl.start) / (tl.end - tl.start)).toFixed(3) + '%';
      return {
        frame: Math.round(time * tl.fps),
        handle: at(parseFloat(document.getElementById('timeline-handle').style.left) / 100 * (tl.end - tl.start) + tl.start),
        handleAtTime: at(time),
        field: document.getElementById('time').value,
        readout: document.getElementById('timeline-readout').textContent,
      };
    });
    assert.equal(shown.frame, expected, what + ': the session\'s time');
    assert.equal(shown.handle, shown.handleAtTime, what + ': the handle');
    assert.equal(shown.field, String(Number((expected / 30).toFixed(3))), what + ': the time field');
    assert.match(shown.readout, new RegExp('frame ' + expected + ' '), what + ': the readout');
  };

  for (let i = 0; i < 3; ++i) await page.click('#frame-next');
  await expectFrame(3, 'three frames on');
  await page.keyboard.press('Control+z');
  await expectFrame(2, 'after Undo');

  // A drag let go with Escape becomes a click: the time stays.
  const box = await page.locator('#view-0').boundingBox();
  const at = (x, y) => [box.x + x * box.width / 640, box.y + y * box.height / 480];
  await page.mouse.move(...at(500, 400));
  await page.mouse.down();
  await page.mouse.move(...at(550, 400), { steps: 4 });
  await page.keyboard.press('Escape');
  await page.mouse.up();
  await expectFrame(2, 'after Escape');

  // A press with the tool done is refused: the time stays.
  await page.click('#done');
  await settled();
  await page.mouse.click(...at(500, 400));
  await settled();
  assert.notEqual(await page.locator('#message').textContent(), '', 'the press was refused');
  await expectFrame(2, 'after a refused step');
  await page.click('#frame-next');
  await expectFrame(3, 'a frame on after the refusal');
});

test('Ctrl+Shift+Z and Ctrl+Y redo what Ctrl+Z undid, and a new step ends the redo', { timeout: 60000 }, async () => {
  await fresh();
  const start = await stepCount();
  await setTime(1);
  await setTime(2);
  const at = (steps, time) => page.waitForFunction(([n, t]) => document.body.dataset.busy === '0' &&
    Number(document.body.dataset.steps) === n && Number(document.body.dataset.time) === t, [steps, time]);
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  await at(start, 0);
  await page.keyboard.press('Control+Shift+z');
  await at(start + 1, 1);
  await page.keyboard.press('Control+y');
  await at(start + 2, 2);
  await page.keyboard.press('Control+z');
  await at(start + 1, 1);
  await page.click('#redo');
  await at(start + 2, 2);
  await page.keyboard.press('Control+z');
  await at(start + 1, 1);
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('ArrowRight'); // a new step
  await at(start + 2, 31 / 30);
  await page.keyboard.press('Control+y');
  await settled();
  assert.match(await page.locator('#message').textContent(), /nothing to redo/);
  assert.equal(await stepCount(), start + 2);
});

test('a time too far out to count its frames stays on the bar', { timeout: 60000 }, async () => {
  for (const far of [7e306, -7e306]) {
    const file = path.join(out, 'far-time.json');
    fs.writeFileSync(file, JSON.stringify({ module: 'pellwyn', steps: [{ do: 'activate' }, { do: 'time', value: far }] }));
    if (page) await page.close();
    if (studio && studio.exitCode === null) studio.kill('SIGINT');
    const started = startStudio([file]);
    studio = started.child;
    page = await context.newPage();
    page.on('pageerror', (e) => { throw e; });
    await page.goto(await started.address);
    await page.waitForSelector('#timeline-handle');
    await settled();
    const shown = await page.evaluate(() => ({
      handle: parseFloat(document.getElementById('timeline-handle').style.left),
      now: parseFloat(document.getElementById('timeline-now').style.left),
      readout: document.getElementById('timeline-readout').textContent,
      field: document.getElementById('time').value,
    }));
    assert.ok(shown.handle >= 0 && shown.handle <= 100, far + ': the handle on the bar: ' + shown.handle);
    assert.ok(shown.now >= 0 && shown.now <= 100, far + ': the current time on the bar: ' + shown.now);
    assert.doesNotMatch(shown.readout, /NaN|Infinity/, far + ': ' + shown.readout);
    assert.equal(Number(shown.field), far, far + ': the time field');
  }
});
