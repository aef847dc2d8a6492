// live.test.js: the page's live socket in toolhost studio, in Debian's
// chromium, headless: a drag goes over it (no step is posted), a socket
// lost in the middle of a drag is opened again without losing a step or
// playing one twice, and a step that crashes the module is told once, with
// its Undo.
//
//   TOOLHOST            the toolhost program (default build/ci/host/toolhost/toolhost)
//   KELZU_BROWSER_OUT   where the record files go (default build/browser)
'use strict';

const { test, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { out, toolhost, startStudio, launchChromium, recordedSteps } = require('./harness');

let studio, context, page, record;
const routed = []; // each live socket the page opened, as playwright routes it
let framesSent = 0; // the messages the page sent on them

// A studio of its own for each test (Pellwyn, or the scenario `args` name),
// recording to a file, and the page with its live socket routed through
// playwright, so that a test can cut it.
async function open(name, args = ['--tool', 'pellwyn']) {
  fs.mkdirSync(out, { recursive: true });
  record = path.join(out, 'live-' + name + '.json');
  fs.rmSync(record, { force: true });
  const started = startStudio([...args, '--record', record]);
  studio = started.child;
  const address = await started.address;
  context = await launchChromium('live');
  page = await context.newPage();
  page.on('pageerror', (e) => { throw e; });
  routed.length = 0;
  framesSent = 0;
  await page.routeWebSocket(/\/api\/live/, (ws) => {
    routed.push(ws);
    const server = ws.connectToServer();
    ws.onMessage((message) => {
      framesSent += 1;
      server.send(message);
    });
  });
  await page.goto(address);
  await page.waitForSelector('#view-0 g.item');
  await settled();
}

afterEach(async () => {
  if (context) await context.close();
  if (studio && studio.exitCode === null) studio.kill('SIGINT');
});

async function settled() {
  await page.waitForFunction(() => document.body.dataset.busy === '0');
}

// A window pixel of the front view as a point on the page.
async function frontPoint() {
  const box = await page.locator('#view-0').boundingBox();
  return (x, y) => [box.x + x, box.y + y]; // a screen pixel is a window pixel
}

// The steps of the recording as `--record` keeps it, and as the page's
// steps list counts them, agree; the drag is one press, its moves, one
// release.
function expectOneWholeDrag(steps, pageSteps, release) {
  assert.equal(pageSteps, steps.length, 'the page holds every recorded step');
  const mouse = steps.filter((s) => ['down', 'move', 'up'].includes(s.do));
  assert.equal(mouse.filter((s) => s.do === 'down').length, 1, 'one press: ' + JSON.stringify(mouse));
  assert.equal(mouse[0].do, 'down');
  assert.deepEqual(mouse[mouse.length - 1], { do: 'up', pixel: release });
  assert.ok(mouse.length >= 3, 'the moves are recorded');
  let lastX = -Infinity;
  for (const move of mouse.filter((s) => s.do === 'move')) {
    assert.ok(move.pixel[0] > lastX, 'each move once, in order: ' + JSON.stringify(mouse));
    lastX = move.pixel[0];
  }
  return mouse.length;
}

test('a drag goes over the live socket: no step is posted, and the steps list is whole', { timeout: 60000 }, async () => {
  await open('drag');
  const posted = [];
  page.on('request', (r) => { if (r.method() === 'POST') posted.push(r.url()); });
  await page.selectOption('.control.choice[data-label="Origin"] select', { label: 'Custom' });
  await settled();
  const at = await frontPoint();
  await page.mouse.move(...at(200, 200));
  await page.mouse.down();
  for (let i = 1; i <= 20; ++i) await page.mouse.move(...at(200 + 5 * i, 200));
  await page.mouse.up();
  await settled();
  assert.deepEqual(posted, [], 'nothing posted over HTTP');
  assert.ok(framesSent >= 3, 'the steps went over the socket: ' + framesSent);
  const pageSteps = await page.evaluate(() => Number(document.body.dataset.steps));
  expectOneWholeDrag(recordedSteps(record), pageSteps, [300, 200]);
  const last = await page.$eval('#steps li:last-child', (li) => li.textContent);
  assert.match(last, /^drag in front view by 100, 0 px from 200, 200/);
});

test('a socket lost in the middle of a drag is opened again, and no step is lost or played twice', { timeout: 60000 }, async () => {
  await open('lost');
  await page.selectOption('.control.choice[data-label="Origin"] select', { label: 'Custom' });
  await settled();
  const at = await frontPoint();
  await page.mouse.move(...at(200, 200));
  await page.mouse.down();
  for (let i = 1; i <= 10; ++i) await page.mouse.move(...at(200 + 5 * i, 200));
  // The page's end of the socket closes, with moves perhaps still on their
  // way; the drag goes on.
  await routed[0].close();
  for (let i = 11; i <= 20; ++i) await page.mouse.move(...at(200 + 5 * i, 200));
  await page.mouse.up();
  await settled();
  assert.ok(routed.length >= 2, 'the page opened its socket again');
  assert.equal(await page.locator('#message').isHidden(), true, 'the loss is no longer reported');
  const pageSteps = await page.evaluate(() => Number(document.body.dataset.steps));
  const drag = expectOneWholeDrag(recordedSteps(record), pageSteps, [300, 200]);
  const last = await page.$eval('#steps li:last-child', (li) => li.textContent);
  assert.match(last, /^drag in front view by 100, 0 px from 200, 200/);
  // And goes on working.
  await page.keyboard.press('Control+z');
  await settled();
  assert.equal(await page.evaluate(() => Number(document.body.dataset.steps)), pageSteps - drag);
});

// The validator's small module that dies of SIGSEGV on a move 13 pixels or
// more right of the press (built beside the studio's tests).
const crashingTool = path.resolve(toolhost, '../../../tests/studio/studio_crashes_tool.p');

test('a move that crashes the module is told once, with its Undo, whatever was sent after it', { timeout: 60000 }, async () => {
  const scenario = path.join(out, 'live-crashing.scenario.json');
  fs.writeFileSync(scenario, JSON.stringify({ module: crashingTool, items: [{ name: 'ball', position: [2, 0, 0] }],
    steps: [{ do: 'activate' }] }));
  await open('crash', [scenario]);
  const at = await frontPoint();
  await page.mouse.move(...at(300, 300));
  await page.mouse.down();
  for (let i = 1; i <= 10; ++i) await page.mouse.move(...at(300 + 4 * i, 300));
  await page.mouse.up();
  await settled();
  const box = page.locator('#message.crash');
  await box.waitFor();
  assert.match(await box.textContent(), /crashed/);
  assert.equal(await page.evaluate(() => document.body.dataset.crashed), '1');
  await box.locator('button').click();
  await settled();
  assert.equal(await page.evaluate(() => document.body.dataset.crashed), '0');
  assert.equal(await page.locator('#message').isHidden(), true, 'Undo took the crash away');
});
