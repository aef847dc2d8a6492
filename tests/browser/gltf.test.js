// gltf.test.js: toolhost studio on a glTF scene in a real browser: the
// scene's mesh is drawn as its box in every view, a step keys it, and Save
// glTF downloads a .glb that `toolhost run --scene` reads back with the key.
//
//   TOOLHOST            the toolhost program (default build/ci/host/toolhost/toolhost)
//   KELZU_BROWSER_OUT   where screenshots and files go (default build/browser)
//   KELZU_GLTF_OUT      when it names a folder, the saved .glb goes there too
'use strict';

const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { toolhost, out, startStudio, launchChromium } = require('./harness');

let studio, context;

after(async () => {
  if (context) await context.close();
  if (studio && studio.child.exitCode === null) studio.child.kill('SIGINT');
});

// A node with a mesh filling a cube's box, its parent turned a quarter
// about Y.
function writeScene(file) {
  // One triangle whose corners reach the box's corners, so the bounds are true.
  const positions = Buffer.alloc(36);
  [-1, -1, -1, 1, 1, 1, 1, -1, 1].forEach((v, i) => positions.writeFloatLE(v, 4 * i));
  const scene = {
    asset: { version: '2.0' },
    scenes: [{ nodes: [0] }],
    scene: 0,
    nodes: [
      { name: 'Stand', rotation: [0, Math.SQRT1_2, 0, Math.SQRT1_2], children: [1] },
      { name: 'Cube', translation: [0, 0, 2], mesh: 0 },
    ],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 } }] }],
    accessors: [{ bufferView: 0, componentType: 5126, count: 3, type: 'VEC3', min: [-1, -1, -1], max: [1, 1, 1] }],
    bufferViews: [{ buffer: 0, byteLength: 36 }],
    buffers: [{ byteLength: 36, uri: 'data:application/octet-stream;base64,' + positions.toString('base64') }],
  };
  fs.writeFileSync(file, JSON.stringify(scene));
}

test('a glTF scene is drawn with its mesh boxes and saved back as a .glb with the keys', async () => {
  fs.mkdirSync(out, { recursive: true });
  const sceneFile = path.join(out, 'gltf-stand.gltf');
  writeScene(sceneFile);
  studio = startStudio(['--scene', sceneFile, '--tool', 'vestral']);
  context = await launchChromium('gltf', { acceptDownloads: true });
  const page = await context.newPage();
  await page.goto(await studio.address);
  await page.waitForSelector('#panel .control');
  await page.waitForFunction(() => document.body.dataset.busy === '0');

  // Every view shows the cube's box: 12 edges.
  const edges = await page.$$eval('#views svg', (views) => views.map((v) =>
    v.querySelectorAll('g.item[data-item="Cube"] line.mesh-box').length));
  assert.deepEqual(edges, [12, 12, 12]);
  await page.screenshot({ path: path.join(out, 'gltf-boxes.png'), fullPage: true });

  // A heading of 30 on both items, typed and applied.
  const heading = page.locator('.control.float[data-label="H"][data-nth="1"] input');
  await heading.fill('30');
  await heading.press('Enter');
  await page.click('.control.button[data-label="Apply"] button');
  await page.waitForFunction(() => document.body.dataset.busy === '0');

  const saving = page.waitForEvent('download');
  await page.click('#save-gltf');
  const saved = path.join(out, 'gltf-saved.glb');
  await (await saving).saveAs(saved);
  assert.equal(fs.readFileSync(saved).subarray(0, 4).toString(), 'glTF');
  const gltfOut = process.env.KELZU_GLTF_OUT;
  if (gltfOut && fs.existsSync(gltfOut)) fs.copyFileSync(saved, path.join(gltfOut, 'studio-saved.glb'));

  const replayed = JSON.parse(execFileSync(toolhost, ['run', '--scene', saved, '--json'], { encoding: 'utf8' }));
  const cubeHeading = replayed.channels.find((c) => c.item === 'Cube' && c.channel === 'Rotation.H');
  assert.ok(cubeHeading.after.key, 'the heading the studio keyed is a key in the saved scene');
  assert.ok(Math.abs(cubeHeading.after.value - Math.PI / 6) < 1e-6, 'heading ' + cubeHeading.after.value);
});
