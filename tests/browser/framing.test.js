// framing.test.js: zoom, pan, Fit and Home in toolhost studio, worked in
// Debian's chromium (headless, through playwright-core) as a person would.
// A burst of wheel ticks or a pan is one "frame" step; a press after it
// lands on the world point the zoomed view shows, and the saved scenario
// replays to the keys the page shows. Fit puts every selected item inside
// its view; Home gives the scenario's framing back; item names never cover
// each other nor leave their view, however the view is framed.
//
//   TOOLHOST            the toolhost program (default build/ci/host/toolhost/toolhost)
//   KELZU_BROWSER_OUT   where screenshots and scenario files go (default build/browser)
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const harness = require('./harness');
const { root, toolhost, out, chromiumForTests, settled, viewPoint } = harness;

const chromium = chromiumForTests('framing');

// A studio on `args` in a page of its own, ended when `work` is done.
const withStudio = (args, work) => harness.withStudio(chromium(), args, work);

const stepCount = (page) => page.evaluate(() => Number(document.body.dataset.steps));

// A window pixel of viewport `index` as a point on the page.
const pagePoint = viewPoint;

async function framingOf(page, index) {
  return page.$eval('#view-' + index, (svg) => ({ scale: Number(svg.dataset.scale), center: svg.dataset.center.split(' ').map(Number) }));
}

// A view's window size: the size it is drawn at.
async function sizeOf(page, index) {
  return (await page.getAttribute('#view-' + index, 'data-size')).split(' ').map(Number);
}

// Each item's filled dot (where it is now) in a view, in window pixels.
async function dots(page, index) {
  return page.$$eval('#view-' + index + ' g.item', (groups) => Object.fromEntries(groups.map((g) => {
    const dot = g.querySelectorAll('circle')[1];
    return [g.dataset.item, [Number(dot.getAttribute('cx')), Number(dot.getAttribute('cy'))]];
  })));
}

async function pageKeys(page) {
  return page.$$eval('#keys tbody tr', (rows) => rows.map((tr) => {
    const side = (name) => {
      const td = tr.querySelector('td[data-side="' + name + '"]');
      return { key: td.dataset.key === 'true', value: Number(td.dataset.value) };
    };
    return { item: tr.dataset.item, channel: tr.dataset.channel, before: side('before'), after: side('after'),
      change: tr.lastChild.textContent };
  }));
}

async function pageFloats(page) {
  return page.$$eval('#panel .control.float', (boxes) => boxes.map((b) =>
    ({ label: b.dataset.label, nth: Number(b.dataset.nth), value: Number(b.dataset.value) })));
}

async function saved(page, name) {
  const file = path.join(out, name);
  fs.writeFileSync(file, await page.evaluate(async () => (await fetch(document.getElementById('save').href)).text()));
  return file;
}

function runJson(file) {
  return JSON.parse(execFileSync(toolhost, ['run', file, '--json'], { encoding: 'utf8' }));
}

// Every item name's box in every view: none may meet another in its view,
// and each lies inside its view. Names are drawn only by dots in sight;
// `drawn` says some must be.
async function labelFaults(page, what, drawn = true) {
  const views = await page.$$eval('#views svg', (svgs) => svgs.map((svg) =>
    Array.from(svg.querySelectorAll('text.item-label')).map((t) => {
      const b = t.getBBox();
      const [width, height] = svg.dataset.size.split(' ').map(Number);
      return { name: t.textContent, x: b.x, y: b.y, w: b.width, h: b.height, width, height };
    })));
  const meets = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  const faults = [];
  views.forEach((labels, v) => {
    for (let i = 0; i < labels.length; ++i) {
      const a = labels[i];
      if (a.x < 0 || a.y < 0 || a.x + a.w > a.width || a.y + a.h > a.height) faults.push(what + ', view ' + v + ': ' + a.name + ' leaves the view');
      for (let j = i + 1; j < labels.length; ++j)
        if (meets(a, labels[j])) faults.push(what + ', view ' + v + ': ' + a.name + ' covers ' + labels[j].name);
    }
  });
  if (drawn && !views.some((labels) => labels.length > 0)) faults.push(what + ': no names drawn');
  return faults;
}

test('a burst of wheel ticks is one step, zooms about the pointer, and a press lands where the zoomed view shows', { timeout: 120000 }, async () => {
  const record = path.join(out, 'framing-recorded.json');
  await withStudio(['--tool', 'pellwyn', '--record', record], async (page) => {
    await page.selectOption('.control.choice[data-label="Origin"] select', { label: 'Custom' });
    await settled(page);
    const steps = await stepCount(page);
    const start = await framingOf(page, 0), otherStart = await framingOf(page, 1);

    // Zoom in about the ball: it stays under the pointer.
    const ball = (await dots(page, 0)).ball;
    await page.mouse.move(...await pagePoint(page, 0, ...ball));
    for (let i = 0; i < 6; ++i) await page.mouse.wheel(0, -100);
    await settled(page);
    assert.equal(await stepCount(page), steps + 1, 'six ticks, one step');
    const zoomed = await framingOf(page, 0);
    assert.ok(zoomed.scale > 2 * start.scale, 'zoomed in: ' + zoomed.scale);
    const stays = (await dots(page, 0)).ball;
    // The pointer lies on whole pixels: the ball may be off it by up to
    // half of one, grown by the zoom.
    const slack = Math.max(1.5, zoomed.scale / start.scale);
    assert.ok(Math.hypot(stays[0] - ball[0], stays[1] - ball[1]) < slack, 'the ball stays under the pointer: ' + stays + ' was ' + ball);
    assert.deepEqual(await framingOf(page, 1), otherStart, 'the other views keep their framing');

    // A middle drag pans by what the pointer moved, in the host's pixels.
    const [mx, my] = await pagePoint(page, 0, 200, 200);
    const [nx, ny] = await pagePoint(page, 0, 140, 230);
    await page.mouse.move(mx, my);
    await page.mouse.down({ button: 'middle' });
    await page.mouse.move(nx, ny, { steps: 5 });
    await page.mouse.up({ button: 'middle' });
    await settled(page);
    const panned = await framingOf(page, 0);
    assert.equal(panned.scale, zoomed.scale);
    assert.ok(Math.abs(panned.center[0] - (zoomed.center[0] - 60)) < 1.5 && Math.abs(panned.center[1] - (zoomed.center[1] + 30)) < 1.5,
      'panned by -60, 30 px: ' + JSON.stringify([zoomed, panned]));
    assert.equal(await stepCount(page), steps + 1, 'a framing right after one of the same view takes its place');

    // The origin cross is drawn at the framing's center: pressed there and
    // dragged 40 px right, the origin moves 40 px of the zoomed view.
    const [ox, oy] = await pagePoint(page, 0, ...panned.center);
    const [tx, ty] = await pagePoint(page, 0, panned.center[0] + 40, panned.center[1]);
    await page.mouse.move(ox, oy);
    await page.mouse.down();
    await page.mouse.move(tx, ty, { steps: 4 });
    await page.mouse.up();
    await settled(page);
    const floats = await pageFloats(page);
    const originX = floats.find((f) => f.label === 'X' && f.nth === 2).value;
    const originY = floats.find((f) => f.label === 'Y' && f.nth === 2).value;
    assert.ok(Math.abs(originX - 40 / panned.scale) <= 1.5 / panned.scale && Math.abs(originY) <= 1.5 / panned.scale,
      'the origin moved 40 px right at ' + panned.scale + ' px a unit, not to ' + originX + ', ' + originY);

    // Then a drag of the items, and the saved scenario replays to the page.
    const [x0, y0] = await pagePoint(page, 0, 300, 250);
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x0 + 30, y0, { steps: 4 });
    await page.mouse.up();
    await settled(page);
    await page.screenshot({ path: path.join(out, 'framing-zoomed-drag.png'), fullPage: true });
    const file = await saved(page, 'framing-saved.json');
    // The views' sizes went with the first step; then the zoom and the pan
    // are one framing step of the front view.
    const frames = JSON.parse(fs.readFileSync(file, 'utf8')).steps.filter((s) => s.do === 'frame');
    assert.equal(frames.length, 4, 'three sizes and one framing: ' + JSON.stringify(frames));
    assert.deepEqual(frames[3], { do: 'frame', scale: panned.scale, center: panned.center, size: await sizeOf(page, 0) });
    const report = runJson(file);
    assert.deepEqual(await pageKeys(page), report.channels.map((c) => ({ item: c.item, channel: c.channel, before: c.before, after: c.after, change: c.change })));
    assert.deepEqual(await pageFloats(page), report.panel.fields.filter((f) => f.kind === 'float').map((f) => ({ label: f.label, nth: f.nth, value: f.value })));
    assert.ok(report.channels.some((c) => c.change === 'changed' || c.change === 'created'), 'the drag keyed something');
    const replayedAs = (scenario) => ({ ...runJson(scenario), scenario: '' });
    assert.deepEqual(replayedAs(record), replayedAs(file), '--record keeps what Save gives');

    await page.click('#steps-section summary');
    const sentences = await page.$$eval('#steps li', (l) => l.map((e) => e.textContent));
    assert.ok(sentences.some((s) => /^zoom front view to [\d.]+ px a unit/.test(s)), 'the framing as a sentence: ' + sentences);

    // Undo takes the framing back with the steps after it.
    while ((await stepCount(page)) > steps) {
      await page.click('#undo');
      await settled(page);
    }
    assert.deepEqual(await framingOf(page, 0), start, 'undone to the framing before the zoom');
  });
});

test('Fit puts every selected item inside its views, or every item when none is; Home goes back', { timeout: 120000 }, async () => {
  // In this scene c (5, 5, 5) lies outside every view, and is not selected.
  await withStudio([path.join(root, 'examples/pellwyn-scale.json')], async (page) => {
    const views = await page.$$eval('#views svg', (s) => s.length);
    const homes = [];
    for (let v = 0; v < views; ++v) homes.push(await framingOf(page, v));
    const within = (v, [x, y], [w, h]) => x >= 40 && x <= w - 40 && y >= 40 && y <= h - 40;
    const inside = async (names, what) => {
      for (let v = 0; v < views; ++v) {
        const at = await dots(page, v);
        const size = await sizeOf(page, v);
        for (const name of names)
          assert.ok(within(v, at[name], size), what + ': ' + name + ' in view ' + v + ' at ' + at[name] + ' of ' + size);
      }
    };
    const outside = (await dots(page, 0)).c;
    assert.ok(outside[0] > (await sizeOf(page, 0))[0] || outside[1] < 0, 'c starts out of the front view: ' + outside);
    const steps = await stepCount(page);

    await page.click('#fit');
    await settled(page);
    await inside(['a', 'b'], 'Fit');
    assert.equal(await stepCount(page), steps + views, 'a framing step a view');
    assert.deepEqual(await labelFaults(page, 'after Fit'), []);

    await page.uncheck('#selection input[data-item="a"]');
    await page.uncheck('#selection input[data-item="b"]');
    await settled(page);
    // F over the top view frames that view only.
    const top = await framingOf(page, 1);
    await page.mouse.move(...await pagePoint(page, 0, 150, 100));
    await page.keyboard.press('f');
    await settled(page);
    await page.screenshot({ path: path.join(out, 'framing-fit.png'), fullPage: true });
    const front = await dots(page, 0);
    for (const name of ['a', 'b', 'c'])
      assert.ok(within(0, front[name], await sizeOf(page, 0)), 'F with nothing selected: ' + name + ' at ' + front[name]);
    assert.deepEqual(await framingOf(page, 1), top, 'F frames only the view under the pointer');
    assert.deepEqual(await labelFaults(page, 'after F'), []);

    await page.click('#home');
    await settled(page);
    for (let v = 0; v < views; ++v)
      assert.deepEqual(await framingOf(page, v), homes[v], 'Home: view ' + v);

    // Space held, a left drag pans the view under the pointer and works no
    // tool; the Home key frames it as the scenario does.
    const keys = await pageKeys(page);
    const count = await stepCount(page);
    const [sx, sy] = await pagePoint(page, 1, 300, 200);
    const [ex, ey] = await pagePoint(page, 1, 350, 180);
    await page.mouse.move(sx, sy);
    await page.keyboard.down('Space');
    await page.mouse.down();
    await page.mouse.move(ex, ey, { steps: 5 });
    await page.mouse.up();
    await page.keyboard.up('Space');
    await settled(page);
    const moved = await framingOf(page, 1);
    assert.ok(Math.abs(moved.center[0] - homes[1].center[0] - 50) < 1.5 && Math.abs(moved.center[1] - homes[1].center[1] + 20) < 1.5,
      'Space and a drag pan: ' + moved.center);
    assert.equal(await stepCount(page), count + 1, 'one frame step, no press');
    assert.deepEqual(await pageKeys(page), keys, 'the tool got no drag');
    await page.keyboard.press('Home');
    await settled(page);
    assert.deepEqual(await framingOf(page, 1), homes[1], 'the Home key');

    // The saved scenario replays the framings: the same keys, the same views.
    const file = await saved(page, 'framing-fit.json');
    const report = runJson(file);
    assert.deepEqual((await pageKeys(page)).map((k) => k.after), report.channels.map((c) => c.after));
  });
});

test('item names never cover each other or leave their view, in the examples and the demo scenes, however framed', { timeout: 300000 }, async () => {
  const scenes = [
    ...fs.readdirSync(path.join(root, 'examples')).filter((f) => f.endsWith('.json')).map((f) => [path.join(root, 'examples', f)]),
    ['--tool', 'pellwyn'], ['--tool', 'tamsery'], ['--tool', 'vestral'],
  ];
  const faults = [];
  for (const args of scenes) {
    const name = path.basename(args[args.length - 1]);
    await withStudio(args, async (page) => {
      faults.push(...await labelFaults(page, name + ' at the start'));
      await page.click('#fit');
      await settled(page);
      faults.push(...await labelFaults(page, name + ' fitted'));
      // Zoomed far out, every item is within a few pixels of the others.
      for (let v = 0; v < 3; ++v) {
        await page.mouse.move(...await pagePoint(page, v, ...(await sizeOf(page, v)).map((n) => n / 2)));
        for (let i = 0; i < 12; ++i) await page.mouse.wheel(0, 300);
      }
      await settled(page);
      faults.push(...await labelFaults(page, name + ' zoomed out'));
      for (let v = 0; v < 3; ++v) {
        await page.mouse.move(...await pagePoint(page, v, ...(await sizeOf(page, v)).map((n) => n / 2)));
        for (let i = 0; i < 20; ++i) await page.mouse.wheel(0, -300);
      }
      await settled(page);
      faults.push(...await labelFaults(page, name + ' zoomed in', false));
      await page.screenshot({ path: path.join(out, 'framing-labels-' + name.replace(/\.json$/, '') + '.png'), fullPage: true });
    });
  }
  assert.deepEqual(faults, []);
});

test('a grid too fine or too coarse to draw leaves the views working', { timeout: 120000 }, async () => {
  const file = path.join(out, 'extreme-grids.json');
  fs.writeFileSync(file, JSON.stringify({
    module: 'pellwyn',
    items: [{ name: 'ball', position: [1, 0, 0] }],
    viewports: [{ view: 'front', grid: 5e-324, scale: 0.001 }, { view: 'top', grid: 1e308, scale: 1000000 }, { view: 'side' }],
    steps: [{ do: 'activate' }],
  }));
  await withStudio([file], async (page) => {
    const lines = (index) => page.locator('#view-' + index + ' g.grid line').count();
    assert.equal(await lines(0), 0, 'a spacing that underflows to 0 draws no grid');
    assert.equal(await lines(1), 0, 'a spacing that overflows draws no grid');
    assert.ok(await lines(2) > 0, 'the ordinary grid is drawn');
  });
});
