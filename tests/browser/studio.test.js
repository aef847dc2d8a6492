// studio.test.js: toolhost studio worked in a real browser (Debian's
// chromium, headless, driven by playwright-core), as a person would: choose
// an origin in Pellwyn's panel, drag in the front view, type a factor and
// press Apply, save the scenario. After each, the keys table and the panel
// must show what `toolhost run` gives for the same steps, and the saved
// scenario must replay to what the page shows.
//
//   TOOLHOST            the toolhost program (default build/ci/host/toolhost/toolhost)
//   KELZU_BROWSER_OUT   where screenshots and scenario files go (default build/browser)
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '../..');
const toolhost = path.resolve(root, process.env.TOOLHOST || 'build/ci/host/toolhost/toolhost');
const out = path.resolve(root, process.env.KELZU_BROWSER_OUT || 'build/browser');

// Chromium as root, with no network but the loopback: no sandbox, and none
// of its own connections to the outside.
const chromiumArgs = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// The demo scene `toolhost studio --tool pellwyn` starts from.
const demoItems = [
  { name: 'ball', position: [2, 0, 0] },
  { name: 'crate', position: [0, 1.5, -1] },
  { name: 'lamp', position: [-1, -1, 1] },
];

let studio, studioEnded, context, page;

function startStudio() {
  const child = spawn(toolhost, ['studio', '--tool', 'pellwyn', '--no-open', '--record', path.join(out, 'recorded.json')],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  child.stderr.on('data', (d) => process.stderr.write('studio: ' + d));
  studioEnded = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const address = new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('toolhost studio printed no address in 20 s')), 20000);
    child.stdout.on('data', (d) => {
      text += d;
      const found = text.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/);
      if (found) {
        clearTimeout(timer);
        resolve(found[0]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error('toolhost studio ended (' + code + ') before serving: ' + text));
    });
  });
  return { child, address };
}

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
async function pagePoint(index, x, y) {
  const box = await page.locator('#view-' + index).boundingBox();
  return [box.x + x * box.width / 640, box.y + y * box.height / 480];
}

before(async () => {
  fs.mkdirSync(out, { recursive: true });
  const started = startStudio();
  studio = started.child;
  const address = await started.address;
  // A fresh profile each run.
  context = await chromium.launchPersistentContext(fs.mkdtempSync(path.join(os.tmpdir(), 'studio-chromium-')), {
    executablePath: '/usr/bin/chromium',
    args: chromiumArgs,
    viewport: { width: 1300, height: 1000 },
    acceptDownloads: true,
  });
  page = await context.newPage();
  page.on('pageerror', (e) => { throw e; });
  await page.goto(address);
  await page.waitForSelector('#panel .control');
  await settled();
});

after(async () => {
  if (context) await context.close();
  if (studio && studio.exitCode === null) studio.kill('SIGINT');
});

test('the page opens on the demo scene with the tool active', async () => {
  await shoot('studio-start.png');
  assert.equal(await page.locator('#tool').textContent(), 'Kelzu_Pellwyn');
  assert.deepEqual(await page.$$eval('#views svg', (s) => s.map((v) => v.dataset.view)), ['front', 'top', 'side']);
  await assertPageShows(runJson(writeScenario('expected-start.json', [{ do: 'activate' }])), 'at the start');
});

test('a drag in the front view keys what toolhost run keys for the same steps', async () => {
  await page.selectOption('.control.choice[data-label="Origin"] select', { label: 'Custom' });
  await settled();
  // Press away from the origin cross, drag 50 pixels right: Scale by 1.5.
  const [x0, y0] = await pagePoint(0, 500, 400);
  const [x1, y1] = await pagePoint(0, 550, 400);
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move(x1, y1, { steps: 8 });
  await page.mouse.up();
  await settled();
  await shoot('studio-drag.png');

  const expected = runJson(writeScenario('expected-drag.json', [
    { do: 'activate' },
    { do: 'choose', control: 'Origin', entry: 'Custom' },
    { do: 'down', viewport: 'front', pixel: [500, 400] },
    { do: 'move', pixel: [550, 400] },
    { do: 'up', pixel: [550, 400] },
  ]));
  await assertPageShows(expected, 'after the drag');
  const ball = expected.channels.find((c) => c.item === 'ball' && c.channel === 'Position.X');
  assert.deepEqual(ball.after, { key: true, value: 3 }, 'the ball is keyed 1.5 times as far from the origin');
});

test('a typed factor and Apply, saved as a scenario, replay to what the page shows', async () => {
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
  assert.equal(fs.readFileSync(path.join(out, 'recorded.json'), 'utf8'), fs.readFileSync(saved, 'utf8'),
    '--record writes what Save gives');
});

test('Ctrl-C ends the studio cleanly', async () => {
  studio.kill('SIGINT');
  assert.deepEqual(await studioEnded, { code: 0, signal: null });
});
