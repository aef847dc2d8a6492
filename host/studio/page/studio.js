// studio.js: the page of toolhost studio. It turns what the user does into
// scenario steps and sends each on the live socket as it is taken, without
// waiting for the one before; the studio plays every step on the headless
// host, in order, and sends back the newest state, which the page draws
// once an animation frame. Each state carries only the recorded steps the
// page does not hold yet.

import { flushFraming, framedPoint, framedView, framingSettled, framingWords, listenForFraming, viewDrawnAt } from './framing.js';
import { drawPaths, drawTimeline, previewed, timeStepsArrived, timeText } from './timeline.js';

const token = new URLSearchParams(location.search).get('token') || '';
const api = (path) => 'api/' + path + '?token=' + encodeURIComponent(token);
const svgNS = 'http://www.w3.org/2000/svg';

// The item colours of `toolhost run --svg`, in the order of the selection.
export const palette = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf', '#8c564b', '#e377c2'];
const captions = { front: 'front: X right, Y up', top: 'top: X right, Z down', side: 'side: Z right, Y up' };
// Panel positions are the host's pixels, shown twice as large where the
// window is tall enough, else one and a half times, or 1.4 in a short
// window; and no larger than the room below the views and time bar, so
// that the whole panel, its title and choices too, stays in sight and
// pressing a button never scrolls them away.
let panelScaleNow = 2;
const panelScale = () => panelScaleNow;
function panelScaleFor(height) {
  const chosen = window.innerHeight >= 860 ? 2 : window.innerHeight >= 760 ? 1.5 : 1.4;
  const holder = document.getElementById('panel');
  const room = window.innerHeight - holder.getBoundingClientRect().top - 16;
  return Math.max(1, Math.min(chosen, Math.floor((room / height) * 20) / 20));
}

export let state = null;
export let crash = null;
let recorded = [];
let revision = null; // the recording's revision whose steps `recorded` holds
let panelShape = '';
export let mouse = null; // the press in a view: {svg, pointer, viewport, rejected, press, last}

// ---------------------------------------------------------------------------
// The live socket: every step, Undo and Redo, numbered, in the order the
// user acted
// ---------------------------------------------------------------------------

// The page's name on the live socket: a page that opens it again after
// losing it is known by it, and what the studio took already is not played
// twice.
const pageName = Array.from(crypto.getRandomValues(new Uint8Array(8)), (b) => b.toString(16).padStart(2, '0')).join('');

let socket = null;     // the live socket, once the studio has answered on it
let made = 0;          // the number of the last message made
let answered = 0;      // every message up to this number is played, merged or dropped
const unanswered = []; // the messages made and not yet answered, sent again on a new socket
let quietUpTo = 0;     // the refusals of messages up to this one are not shown: one before them was
let lost = false;      // the socket was lost and is being opened again
let retryMs = 0;

// The live socket's address: with the token, the page's name and the
// revision whose steps the page holds, so that the first state carries only
// the steps since.
function liveAddress() {
  const query = 'token=' + encodeURIComponent(token) + '&page=' + pageName + (revision === null ? '' : '&since=' + revision);
  return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/api/live?' + query;
}

// Opens the live socket. Its first message is the state, with the number
// of the last message the studio took from this page: what was made after
// it is sent again. A lost socket is opened again, sooner at first.
function connect() {
  const ws = new WebSocket(liveAddress());
  let open = false;
  ws.addEventListener('message', (event) => {
    let body;
    try { body = JSON.parse(event.data); } catch (error) { return; }
    if (!open) {
      open = true;
      socket = ws;
      retryMs = 0;
      if (lost) {
        lost = false;
        showMessage('');
      }
      received(body);
      for (const message of unanswered) ws.send(JSON.stringify(message));
      return;
    }
    received(body);
  });
  ws.addEventListener('close', (event) => {
    if (socket === ws) socket = null;
    if (open || !lost) {
      lost = true;
      showMessage('The connection to the studio was lost' + (event.reason ? ' (' + event.reason + ')' : '') +
        ': connecting again\u2026');
    } else if (retryMs >= 1000) {
      showMessage('The studio does not answer. Is toolhost studio still running? Connecting again\u2026');
    }
    setBusy();
    setTimeout(connect, retryMs);
    retryMs = Math.min(2000, retryMs * 2 || 50);
  });
}

// Sends a message, or keeps it until the socket is open.
function post(message) {
  message.n = ++made;
  unanswered.push(message);
  if (socket) socket.send(JSON.stringify(message));
  setBusy();
}

export function send(step) {
  // After a crash only Undo goes on; the studio would refuse the rest.
  if (crash) return;
  if (step.do !== 'frame') flushFraming();
  post({ step });
}

function request(what) {
  // A view drawn at a new size is sent with the next step, not before an
  // Undo, which would take it back instead of what the user did.
  flushFraming(false);
  post({ request: what });
}

// An answer: a state (the newest, after every message up to "n"), or the
// refusal of message "refused", after which the studio dropped what was
// waiting behind it.
function received(body) {
  const refused = body.error !== undefined ? unanswered.find((m) => m.n === body.refused) : null;
  if (typeof body.n === 'number' && body.n > answered) answered = body.n;
  while (unanswered.length && unanswered[0].n <= answered) unanswered.shift();
  if (body.error !== undefined) {
    // What was sent before the page knew of the refusal was meant for a
    // state that did not come about: its own refusals say nothing new.
    if (body.refused > quietUpTo) {
      showMessage(inPageWords(body.error));
      quietUpTo = made;
    }
    if (refused && refused.step && refused.step.do === 'down' && mouse) mouse.rejected = true;
  } else if (body.revision !== undefined) {
    const crashedBefore = crash !== null;
    show(body);
    if (crash && !crashedBefore) {
      // The steps sent after the one that crashed are refused: the crash
      // says it all.
      quietUpTo = made;
      showMessage('');
    } else if (body.n > quietUpTo && !lost) {
      showMessage('');
    }
  }
  // The frame a time step aimed at is shown only while one is still on
  // its way: after that the handle shows the session's time, whatever the
  // steps since (Undo, a refusal) made of it.
  if (!unanswered.some((waiting) => waiting.step && waiting.step.do === 'time')) timeStepsArrived();
  if (!unanswered.length) framingSettled();
  setBusy();
}

// Busy until every message is answered and the last answer drawn.
function setBusy() {
  const busy = !socket || unanswered.length > 0 || frame !== 0;
  document.body.dataset.busy = busy ? '1' : '0';
  const last = sentences[sentences.length - 1];
  document.getElementById('status').textContent = !socket ? 'connecting\u2026' : busy ? 'working\u2026'
    : recorded.length + ' steps recorded' + (last ? ' \u00B7 last: ' + last.text : '');
}

// ---------------------------------------------------------------------------
// Words: steps and messages as the page names things
// ---------------------------------------------------------------------------

// What each kind of step is, as the person at the page does it.
const actionWords = {
  activate: 'press Activate', done: 'press Done', close: 'close the panel', time: 'set the time',
  select: 'change the selection', down: 'press in a view', move: 'move the mouse', up: 'release the mouse button',
  drag: 'drag in a view', type: 'type into a field', choose: 'choose an entry', press: 'press a button',
  nudge: 'drag a \u25C2\u25B8 button', pick: 'pick an item', frame: 'zoom or pan a view',
};

// The studio's messages name steps as a scenario file does ('add an
// "activate" step'); the page says what to do instead ('press Activate').
function inPageWords(message) {
  const words = (action) => actionWords[action] || action;
  const text = String(message)
    .replace(/^studio: /, '')
    .replace(/\bstep (\d+) \((\w+)\)/g, (all, n, action) => 'step ' + n + ' (' + words(action) + ')')
    .replace(/add an? "(\w+)" step (before this one|first)/g, (all, action) => words(action) + ' first')
    .replace(/add an? "(\w+)" step/g, (all, action) => words(action));
  return text.charAt(0).toUpperCase() + text.slice(1);
}

const ordinal = (n) => n + (n % 10 === 1 && n % 100 !== 11 ? 'st' : n % 10 === 2 && n % 100 !== 12 ? 'nd'
  : n % 10 === 3 && n % 100 !== 13 ? 'rd' : 'th');
// A number as a sentence gives it: at most three decimals, as typed.
function readable(n) {
  if (typeof n !== 'number' || !Number.isFinite(n) || Math.abs(n) >= 1e21) return String(n);
  return String(Number(n.toFixed(3)));
}

// A time as animators count it: the frame (at the time bar's frame rate)
// where the time is on one, with the seconds beside.
export function timeWords(t) {
  const f = t * ((state && state.timeline && state.timeline.fps) || 30);
  if (Number.isFinite(f) && Math.abs(f) < 1e15 && Math.abs(f - Math.round(f)) < 1e-6)
    return 'frame ' + Math.round(f) + ' (' + readable(t) + ' s)';
  return readable(t) + ' s';
}

const controlName = (step) => step.control + (step.nth > 1 ? ' (the ' + ordinal(step.nth) + ')' : '');
export const pair = (p) => p[0] + ', ' + p[1];

export function viewName(index) {
  const view = state && state.viewports[index || 0];
  return view ? view.view + ' view' : 'viewport ' + (index || 0);
}

// Where a mouse step is: a window pixel, a point in the scene or an offset
// from the press.
function placeText(step) {
  if (step.pixel) return 'at ' + pair(step.pixel) + ' px';
  if (step.at) return 'at the point ' + step.at.map(readable).join(', ');
  if (step.by) return 'by ' + pair(step.by) + ' px';
  return '';
}

// A press, its moves and its release read as one drag: how far the mouse
// went from the press, as an offset in pixels where both ends are pixels.
function dragSentence(group) {
  const press = group[0];
  const released = group[group.length - 1].do === 'up';
  const modifier = group.some((s) => s.modifier) ? ' with the modifier' : '';
  const where = 'in ' + viewName(press.viewport);
  let end = null; // the last place the mouse was moved or released to
  for (const s of group.slice(1)) if (s.pixel || s.by || s.at) end = s;
  let by = null;
  if (end && end.by) by = end.by;
  else if (end && end.pixel && press.pixel) by = [end.pixel[0] - press.pixel[0], end.pixel[1] - press.pixel[1]];
  else if (!end && press.pixel) by = [0, 0];
  let how;
  if (by && by[0] === 0 && by[1] === 0) how = (released ? 'click ' : 'press ') + where + ' ' + placeText(press);
  else if (by) how = 'drag ' + where + ' by ' + pair(by) + ' px' + (press.pixel ? ' from ' + pair(press.pixel) : ' from ' + placeText(press).slice(3));
  else how = 'drag ' + where + ' from ' + placeText(press).slice(3) + ' to ' + placeText(end).slice(3);
  return (released ? '' : 'still down: ') + how + modifier;
}

function stepSentence(step) {
  const modifier = step.modifier ? ' with the modifier' : '';
  switch (step.do) {
  case 'activate': return 'press Activate';
  case 'done': return 'press Done';
  case 'close': return 'close the panel';
  case 'time': return 'set the time to ' + timeWords(step.value);
  case 'select': return step.items.length ? 'select ' + step.items.join(', ') : 'select nothing';
  case 'drag': return 'drag in ' + viewName(step.viewport) + ' ' + [placeText({ pixel: step.pixel, at: step.at }), placeText({ by: step.by })].filter(Boolean).join(' ') + modifier;
  case 'type': return 'type ' + readable(step.value) + ' into ' + controlName(step);
  case 'choose': return 'choose ' + (typeof step.entry === 'number' ? 'entry ' + step.entry : step.entry) + ' for ' + controlName(step);
  case 'press': return 'press ' + controlName(step);
  case 'nudge': {
    const last = step.positions[step.positions.length - 1] || 0;
    return 'nudge ' + controlName(step) + ' with its \u25C2\u25B8 button' + (last ? ' by ' + (last > 0 ? '+' : '') + last : '') + modifier;
  }
  case 'pick': return step.item === null ? 'pick no item' + (step.nth > 1 ? ' in the ' + ordinal(step.nth) + ' list' : '')
    : 'pick ' + step.item + (step.nth > 1 ? ' in the ' + ordinal(step.nth) + ' list' : '');
  case 'move': return 'move ' + placeText(step) + modifier;
  case 'up': return 'release ' + placeText(step) + modifier;
  default: return step.do;
  }
}

// The recording as sentences: {text, first, last} with 1-based step numbers;
// `lines` are the recording's from step `offset` + 1 on.
function stepSentences(lines, offset = 0) {
  const steps = lines.map((line) => { try { return JSON.parse(line); } catch (e) { return null; } });
  const out = [];
  const framed = framingWords(recorded, offset);
  for (let i = 0; i < steps.length; ++i) {
    const step = steps[i];
    if (step && step.do === 'down') {
      let j = i + 1;
      while (j < steps.length && steps[j] && steps[j].do === 'move') ++j;
      if (j < steps.length && steps[j] && steps[j].do === 'up') ++j;
      out.push({ text: dragSentence(steps.slice(i, j)), first: offset + i + 1, last: offset + j, open: steps[j - 1].do !== 'up' });
      i = j - 1;
    } else {
      const text = step && step.do === 'frame' ? framed(step) : step ? stepSentence(step) : lines[i];
      out.push({ text, first: offset + i + 1, last: offset + i + 1, open: false });
    }
  }
  return out;
}

// Rotation channels are kept in radians; people read them in degrees.
export const isRotation = (channel) => /^Rotation\.[HPB]$/.test(channel);

export function degreesText(radians) {
  let text = (radians * 180 / Math.PI).toFixed(3).replace(/\.?0+$/, '');
  if (text === '-0') text = '0';
  return text + '\u00B0';
}

function showMessage(text) {
  const box = document.getElementById('message');
  box.replaceChildren();
  box.className = '';
  if (crash) {
    box.className = 'crash';
    box.append(inPageWords(crash.message) + '. The studio goes on: save the scenario to replay the crash, or ');
    const undo = document.createElement('button');
    undo.textContent = 'Undo that step';
    undo.addEventListener('click', () => request('undo'));
    box.append(undo);
    if (text) box.append(document.createElement('br'), text);
  } else {
    box.textContent = text;
  }
  box.hidden = !crash && !text;
}

// ---------------------------------------------------------------------------
// Drawing the state
// ---------------------------------------------------------------------------

let sentences = [];
let sentencesKept = 0; // the sentences (and items of the steps list) still as drawn
let crashShown = null;

// Takes in an answer: the steps from "stepsFrom" on replace those the page
// held from there, and only the sentences they touch are read again.
function show(body) {
  const from = Math.min(body.stepsFrom || 0, recorded.length);
  recorded.length = from;
  for (const line of body.steps || []) recorded.push(line);
  revision = body.revision === undefined ? null : body.revision;
  crash = body.crash || null;
  if (body.state) state = body.state;
  // A sentence that ends before the change, and is not a drag still down
  // (its next move would join it), stays.
  let keep = 0;
  while (keep < sentences.length && sentences[keep].last <= from && !sentences[keep].open) ++keep;
  sentencesKept = Math.min(sentencesKept, keep);
  const start = keep ? sentences[keep - 1].last : 0;
  sentences = sentences.slice(0, keep).concat(stepSentences(recorded.slice(start), start));
  document.body.dataset.steps = String(recorded.length);
  document.body.dataset.crashed = crash ? '1' : '0';
  if (!frame) {
    frame = requestAnimationFrame(drawAll);
    // A page that gets no frames (hidden) draws without one.
    unframed = setTimeout(() => {
      if (!frame) return;
      cancelAnimationFrame(frame);
      drawAll();
    }, 100);
  }
  document.body.dataset.drawn = '0';
}

// Answers that come quicker than frames are drawn once, the latest.
let frame = 0;
let unframed = 0;

function drawAll() {
  frame = 0;
  clearTimeout(unframed);
  document.body.dataset.drawn = '1';
  if (state) {
    drawTool();
    drawViews();
    drawPanel();
    drawSelection();
    drawKeys();
    drawTimeline();
  }
  drawSteps();
  setBusy();
}

export function element(tag, attributes, parent) {
  const e = document.createElementNS(svgNS, tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (parent) parent.append(e);
  return e;
}

function drawTool() {
  const tool = state.tool;
  document.getElementById('tool').textContent =
    (tool.server || state.module) + (tool.active ? '' : ' (not active: press Activate)');
  const time = document.getElementById('time');
  if (document.activeElement !== time) time.value = state.time === null ? '' : timeText(state.time);
  document.body.dataset.time = state.time === null ? '' : String(state.time);
}

function ensureViews(count) {
  const views = document.getElementById('views');
  while (views.children.length > count) views.lastChild.remove();
  while (views.children.length < count) {
    const index = views.children.length;
    const figure = document.createElement('figure');
    const svg = element('svg', { id: 'view-' + index });
    const caption = document.createElement('figcaption');
    const title = document.createElement('span');
    title.className = 'view-title';
    const enlarge = document.createElement('button');
    enlarge.className = 'enlarge';
    enlarge.addEventListener('click', () => enlargeView(index));
    caption.addEventListener('dblclick', (event) => {
      if (event.target !== enlarge) enlargeView(index);
    });
    caption.append(enlarge, title);
    figure.append(svg, caption);
    views.append(figure);
    listenForFraming(svg, index);
    listenForMouse(svg, index);
    drawnSizes.observe(svg);
    markEnlarged();
  }
  return Array.from(views.children);
}

// A view's window is the size it is drawn at: one screen pixel, one window
// pixel.
const drawnSize = (svg) => {
  const box = svg.getBoundingClientRect();
  return [Math.round(box.width), Math.round(box.height)];
};
const drawnSizes = new ResizeObserver((entries) => {
  if (!state) return;
  for (const entry of entries) viewDrawnAt(Number(entry.target.id.slice('view-'.length)), drawnSize(entry.target));
  drawPanel(); // the room below the views changed
});

// One view enlarged to fill the view area, the others hidden, and back: the
// enlarged view's window grows with it (one screen pixel, one window pixel)
// and shows what it showed, larger.
function enlargeView(index) {
  const views = document.getElementById('views');
  const enlarged = views.dataset.enlarged === String(index);
  if (enlarged) delete views.dataset.enlarged;
  else views.dataset.enlarged = String(index);
  markEnlarged();
}

function markEnlarged() {
  const views = document.getElementById('views');
  Array.from(views.children).forEach((figure, i) => {
    const on = views.dataset.enlarged === String(i);
    figure.classList.toggle('enlarged', on);
    const button = figure.querySelector('.enlarge');
    button.textContent = on ? '\u2922 back' : '\u2922';
    button.title = on ? 'Back to every view side by side (or double-click the title)'
      : 'Enlarge this view to fill the view area (or double-click the title)';
  });
}

export function finitePoint(p) { return p && p[0] !== null && p[1] !== null; }

// A view is drawn again only when what it shows changed, and its grid only
// when the grid moved: a drag redraws the items and the tool's lines.
export function drawViews() {
  const figures = ensureViews(state.viewports.length);
  // A state whose window sizes changed (the first, or one after Undo took
  // a size back) is checked against the sizes the views are drawn at.
  state.viewports.forEach((sent, index) => {
    const svg = figures[index].querySelector('svg');
    const size = String(sent.size);
    if (svg.sizeSeen === size) return;
    svg.sizeSeen = size;
    viewDrawnAt(index, drawnSize(svg));
  });
  state.viewports.forEach((sent, index) => {
    // At the time bar's preview time when there is one, in the framing on screen.
    const view = framedView(previewed(sent, index), index);
    const svg = figures[index].querySelector('svg');
    const paths = state.timeline ? state.timeline.paths : null;
    const shown = JSON.stringify([view, paths]);
    if (svg.shownState === shown) return;
    svg.shownState = shown;
    const [width, height] = view.size;
    svg.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
    svg.dataset.size = width + ' ' + height;
    figures[index].querySelector('.view-title').textContent =
      'viewport ' + index + ', ' + (captions[view.view] || view.view) + ', grid ' + view.grid + ', ' + view.scale + ' px a unit' +
      (view.itemsLeftOut > 0 ? ', ' + counted(view.itemsLeftOut, 'item', 'items') + ' in sight not drawn' : '') +
      (view.linesLeftOut > 0 ? ', ' + counted(view.linesLeftOut, 'line', 'lines') + ' of the tool not drawn' : '');
    svg.dataset.view = view.view;
    svg.dataset.scale = String(view.scale);
    svg.dataset.center = finitePoint(view.center) ? view.center.join(' ') : '';
    if (!svg.gridLayer) {
      element('rect', { x: 0, y: 0, width: '100%', height: '100%', fill: '#fbfbfb' }, svg);
      svg.gridLayer = element('g', { class: 'grid' }, svg);
      svg.sceneLayer = element('g', { class: 'scene' }, svg);
    }
    const gridShown = JSON.stringify([view.grid, view.scale, view.center, view.size]);
    if (svg.gridShown !== gridShown) {
      svg.gridShown = gridShown;
      svg.gridLayer.replaceChildren();
      drawGrid(svg.gridLayer, view);
    }
    const scene = svg.sceneLayer;
    scene.replaceChildren();
    for (const line of view.lines) {
      if (!finitePoint(line.from) || !finitePoint(line.to)) continue;
      // In the tool's own colour, on a dark edge so that a light colour
      // shows over the grid.
      const ends = { x1: line.from[0], y1: line.from[1], x2: line.to[0], y2: line.to[1] };
      element('line', { ...ends, stroke: '#333', 'stroke-width': 6, 'stroke-linecap': 'round' }, scene);
      element('line', { ...ends, stroke: line.color, 'stroke-width': 3, 'stroke-linecap': 'round', class: 'tool-line' }, scene);
    }
    drawPaths(scene, view, index, framedPoint(sent, index));
    drawItems(scene, view, movedDots(framedView(sent, index), view));
  });
}

// How far each item's dot is drawn from where the state's view (in the
// framing on screen) has it: the time bar's preview moves them.
function movedDots(placed, view) {
  const at = new Map(placed.items.map((item) => [item.name, item.after]));
  const moved = new Map();
  for (const item of view.items) {
    const from = at.get(item.name);
    if (from && finitePoint(from) && finitePoint(item.after) && (from[0] !== item.after[0] || from[1] !== item.after[1]))
      moved.set(item.name, [item.after[0] - from[0], item.after[1] - from[1]]);
  }
  return moved;
}

function drawGrid(svg, view) {
  if (!(view.grid > 0) || !(view.scale > 0) || !finitePoint(view.center)) return;
  // A grid whose spacing in pixels underflows to 0 or overflows is not
  // drawn; any other doubles up to 10 pixels in at most some 1100 steps.
  let spacing = view.grid * view.scale;
  if (!(spacing > 0) || !Number.isFinite(spacing)) return;
  while (spacing < 10) spacing *= 2;
  const [cx, cy] = view.center;
  const lines = (centre, size, vertical) => {
    const first = Math.ceil(-centre / spacing), last = Math.floor((size - centre) / spacing);
    for (let k = first; k <= last && k < first + 400; ++k) {
      const at = centre + k * spacing;
      const style = { stroke: k === 0 ? '#888' : '#e4e4e4', 'stroke-width': k === 0 ? 1.5 : 1 };
      element('line', vertical ? { x1: at, y1: 0, x2: at, y2: view.size[1], ...style }
                               : { x1: 0, y1: at, x2: view.size[0], y2: at, ...style }, svg);
    }
  };
  lines(cx, view.size[0], true);
  lines(cy, view.size[1], false);
}

function drawItems(svg, view, moved) {
  let colourIndex = 0;
  const groups = new Map();
  for (const item of view.items) {
    const colour = item.selected ? palette[colourIndex++ % palette.length] : '#aaa';
    if (!finitePoint(item.before) || !finitePoint(item.after)) continue;
    const [bx, by] = item.before, [ax, ay] = item.after;
    const group = element('g', { class: 'item', 'data-item': item.name }, svg);
    // A mesh's box: its 12 edges join the corners one bit apart.
    if (Array.isArray(item.box) && item.box.length === 8 && item.box.every(finitePoint)) {
      for (let i = 0; i < 8; i++) {
        for (const bit of [1, 2, 4]) {
          if (i & bit) continue;
          const [x1, y1] = item.box[i], [x2, y2] = item.box[i | bit];
          element('line', { x1, y1, x2, y2, class: 'mesh-box', stroke: colour, 'stroke-width': 1, opacity: 0.5 }, group);
        }
      }
    }
    groups.set(item.name, { group, colour });
    const turn = (angle) => (angle === null ? '?' : degreesText(angle));
    element('title', {}, group).textContent = item.name + ': turned ' + turn(item.turnAfter) +
      (item.turnBefore !== item.turnAfter ? ' (was ' + turn(item.turnBefore) + ')' : '') + ' about the view\'s depth axis';
    const length = Math.hypot(ax - bx, ay - by);
    if (length > 12) {
      // The arrow stops at the filled dot, its head pointing there.
      const ux = (ax - bx) / length, uy = (ay - by) / length;
      const tipX = ax - ux * 6, tipY = ay - uy * 6;
      element('line', { x1: bx, y1: by, x2: tipX, y2: tipY, stroke: colour, 'stroke-width': 2 }, group);
      const head = [[tipX, tipY], [tipX - ux * 12 - uy * 6, tipY - uy * 12 + ux * 6], [tipX - ux * 12 + uy * 6, tipY - uy * 12 - ux * 6]];
      element('polygon', { points: head.map((p) => p.join(',')).join(' '), fill: colour }, group);
    }
    element('circle', { cx: bx, cy: by, r: 8, fill: 'none', stroke: colour, 'stroke-width': 2 }, group);
    element('circle', { cx: ax, cy: ay, r: 6.5, fill: colour }, group);
    if (item.turnBefore !== item.turnAfter) {
      const tick = (angle, extra) => {
        if (angle === null) return;
        element('line', { x1: ax, y1: ay, x2: ax + 36 * Math.cos(angle), y2: ay - 36 * Math.sin(angle), stroke: colour, 'stroke-width': 2, ...extra }, group);
      };
      tick(item.turnBefore, { 'stroke-dasharray': '5 3', opacity: 0.6 });
      tick(item.turnAfter, {});
    }
  }
  // Each name where the studio placed it (as `toolhost run --svg` does:
  // inside the view, clear of each other and of the dots), moved with its
  // dot while the view shows another time or framing than the state's. A
  // name its dot moved onto another, or out of the view, waits for the
  // studio to place it again.
  const size = view.labelSize || 12;
  const [viewWidth, viewHeight] = view.size;
  const kept = [];
  const meets = (a, b) => a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
  for (const label of view.labels || []) {
    const drawn = groups.get(label.name);
    if (!drawn) continue;
    const [dx, dy] = moved.get(label.name) || [0, 0];
    const [x, y, w, h] = label.box;
    const box = [x + dx, y + dy, w, h];
    if (box[0] < 0 || box[1] < 0 || box[0] + w > viewWidth || box[1] + h > viewHeight || kept.some((k) => meets(k, box))) continue;
    kept.push(box);
    const text = element('text', { x: 0, y: 0, fill: drawn.colour, 'font-size': size, class: 'item-label' }, drawn.group);
    text.textContent = label.text;
    // The browser's font is not the studio's estimate: the name is made to
    // fit the box it was given, so that names placed clear of each other
    // are drawn clear of each other.
    const b = text.getBBox();
    if (!(b.width > 0 && b.height > 0)) {
      text.setAttribute('x', x + dx);
      text.setAttribute('y', y + dy + 0.8 * size);
      continue;
    }
    const k = Math.min(1, h / b.height);
    text.setAttribute('font-size', size * k);
    text.setAttribute('x', x + dx - b.x * k);
    text.setAttribute('y', y + dy - b.y * k);
    if (b.width * k > w) {
      text.setAttribute('textLength', w);
      text.setAttribute('lengthAdjust', 'spacingAndGlyphs');
    }
  }
}

// ---------------------------------------------------------------------------
// The tool's panel
// ---------------------------------------------------------------------------

function stepFor(control, fields) { return { control: control.label, nth: control.nth, ...fields }; }

function buildControl(control, place) {
  const box = document.createElement('div');
  box.className = 'control ' + control.kind;
  box.dataset.kind = control.kind;
  box.dataset.label = control.label;
  box.dataset.nth = String(control.nth);
  // Drawn inside its place, a little smaller, so neighbours never touch.
  const scale = panelScale();
  const height = Math.min(place.h * scale - 3, control.kind === 'list' ? Infinity : 24);
  Object.assign(box.style, {
    left: place.x * scale + 'px', top: place.y * scale + 'px',
    width: Math.max(place.w * scale - 3, 1) + 'px', height: Math.max(height, 1) + 'px',
  });
  switch (control.kind) {
    case 'float': {
      const label = document.createElement('label');
      label.textContent = control.label;
      const input = document.createElement('input');
      input.type = 'text';
      input.addEventListener('change', () => {
        const value = Number(input.value.trim());
        if (input.value.trim() === '' || !Number.isFinite(value)) {
          showMessage('"' + input.value + '" is not a number');
          return;
        }
        send({ do: 'type', ...stepFor(control, { value }) });
      });
      input.addEventListener('keydown', (e) => { if (e.key === 'Enter') input.blur(); });
      label.append(input);
      box.append(label);
      break;
    }
    case 'choice': {
      const label = document.createElement('label');
      label.textContent = control.label;
      const select = document.createElement('select');
      control.entries.forEach((entry, i) => select.add(new Option(entry, String(i))));
      select.addEventListener('change', () => {
        const index = Number(select.value);
        const entry = control.entries[index];
        // An entry is named by its text unless another entry has it too.
        const unique = control.entries.indexOf(entry) === control.entries.lastIndexOf(entry);
        send({ do: 'choose', ...stepFor(control, { entry: unique ? entry : index }) });
      });
      label.append(select);
      box.append(label);
      break;
    }
    case 'button': {
      const button = document.createElement('button');
      button.textContent = control.label;
      button.addEventListener('click', () => send({ do: 'press', ...stepFor(control, {}) }));
      box.append(button);
      break;
    }
    case 'drag':
      box.textContent = '\u25C2\u25B8';
      if (control.field) listenForNudge(box, control.field);
      else box.classList.add('unpaired');
      break;
    case 'list': {
      const select = document.createElement('select');
      select.size = 4;
      select.addEventListener('change', () => {
        send({ do: 'pick', item: select.value === '' ? null : select.value, nth: control.nth });
      });
      box.append(select);
      break;
    }
    default: // heading, info
      box.textContent = control.label;
  }
  return box;
}

function updateControl(box, control) {
  switch (control.kind) {
    case 'float': {
      const input = box.querySelector('input');
      box.dataset.value = control.value === null ? '' : String(control.value);
      if (document.activeElement !== input) input.value = control.text;
      break;
    }
    case 'choice':
      box.querySelector('select').value = String(control.value);
      box.dataset.value = String(control.value);
      break;
    case 'info':
      box.textContent = (control.label ? control.label + ' ' : '') + control.text;
      break;
    case 'list': {
      const select = box.querySelector('select');
      const offered = control.picked !== null && !control.items.includes(control.picked) ? control.items.concat([control.picked]) : control.items;
      const options = [new Option('(no item)', '')].concat(offered.map((name) => new Option(name, name)));
      if (control.itemsLeftOut > 0) {
        const more = new Option(counted(control.itemsLeftOut, 'more item', 'more items') + ' not listed', '');
        more.disabled = true;
        options.push(more);
      }
      select.replaceChildren(...options);
      select.value = control.picked === null ? '' : control.picked;
      box.dataset.value = control.picked === null ? '' : control.picked;
      break;
    }
    default:
  }
}

function drawPanel() {
  const holder = document.getElementById('panel');
  const panel = state.panel;
  document.getElementById('panel-title').textContent =
    panel ? 'Panel "' + panel.title + '"' + (panel.open ? '' : ' (closed)') : 'Panel (none: activate the tool)';
  if (!panel) {
    holder.replaceChildren();
    holder.style.width = holder.style.height = '0';
    panelShape = '';
    return;
  }
  // Rebuilt only when the controls change, so a field being typed into
  // keeps its focus while the rest of the page follows a drag.
  const places = panel.controls.map((c) => {
    const [x, y, w, h] = c.place || [c.x, c.y, c.width, c.height];
    return { x, y, w, h };
  });
  panelScaleNow = panelScaleFor(Math.max(panel.height, ...places.map((p) => p.y + p.h)) + 10);
  const shape = panelScale() + JSON.stringify(panel.controls.map((c) => [c.kind, c.label, c.place, c.entries, c.field]));
  if (shape !== panelShape) {
    panelShape = shape;
    holder.replaceChildren(...panel.controls.map((c, i) => buildControl(c, places[i])));
    const right = Math.max(panel.width, ...places.map((p) => p.x + p.w));
    const bottom = Math.max(panel.height, ...places.map((p) => p.y + p.h));
    holder.style.width = (right + 10) * panelScale() + 'px';
    holder.style.height = (bottom + 10) * panelScale() + 'px';
  }
  panel.controls.forEach((c, i) => updateControl(holder.children[i], c));
  holder.classList.toggle('closed', !panel.open);
  for (const input of holder.querySelectorAll('input, select, button')) input.disabled = !panel.open;
}

// A line under a list saying how much of it the studio left out of the
// state (a large scene is sent in part); none when nothing was.
function leftOutNote(id, after, text) {
  let note = document.getElementById(id);
  if (!note && !text) return;
  if (!note) {
    note = document.createElement('p');
    note.id = id;
    note.className = 'hint left-out';
    after.after(note);
  }
  note.hidden = !text;
  note.textContent = text;
}

function counted(n, one, many) { return n + ' ' + (n === 1 ? one : many); }

function drawSelection() {
  const holder = document.getElementById('selection');
  const boxes = holder.querySelectorAll('input');
  // Past the studio's listing limit a box would send a selection without
  // the items not listed: the boxes then only show it.
  const partial = state.itemsLeftOut > 0;
  leftOutNote('selection-left-out', holder, partial
    ? counted(state.itemsLeftOut, 'more item', 'more items') + ' not listed, ' + state.selectedLeftOut +
      ' of them selected; with so many items the selection is not changed here' : '');
  if (boxes.length === state.items.length && holder.dataset.partial === String(partial) &&
      state.items.every((item, i) => boxes[i].dataset.item === item.name && boxes[i].checked === item.selected)) return;
  holder.dataset.partial = String(partial);
  holder.replaceChildren(...state.items.map((item) => {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = item.selected;
    box.disabled = partial;
    box.dataset.item = item.name;
    box.addEventListener('change', () => {
      const items = Array.from(holder.querySelectorAll('input')).filter((b) => b.checked).map((b) => b.dataset.item);
      send({ do: 'select', items });
    });
    label.append(box, ' ' + item.name);
    return label;
  }));
}

// Only the rows that changed are made again: a drag changes a few keys.
function drawKeys() {
  const body = document.querySelector('#keys tbody');
  leftOutNote('keys-left-out', document.getElementById('keys'),
    state.keysLeftOut > 0 ? counted(state.keysLeftOut, 'more row', 'more rows') + ' not shown; the rows of selected items are the last left out' : '');
  while (body.children.length > state.keys.length) body.lastChild.remove();
  state.keys.forEach((row, i) => {
    const shown = JSON.stringify(row);
    const old = body.children[i];
    if (old && old.shownRow === shown) return;
    const tr = keyRow(row);
    tr.shownRow = shown;
    if (old) old.replaceWith(tr);
    else body.append(tr);
  });
}

function keyRow(row) {
  const tr = document.createElement('tr');
  tr.className = row.change;
  tr.dataset.item = row.item;
  tr.dataset.channel = row.channel;
  const cell = (text, number) => {
    const td = document.createElement('td');
    td.textContent = text;
    if (number) td.className = 'number';
    tr.append(td);
    return td;
  };
  cell(row.item);
  cell(row.channel);
  const rotation = isRotation(row.channel);
  for (const side of ['before', 'after']) {
    const at = row[side];
    const text = rotation && at.value !== null ? degreesText(at.value) : at.text;
    const td = cell(at.key ? text : '(' + text + ')', true);
    if (rotation) td.title = 'kept as ' + at.text + ' radians';
    td.dataset.side = side;
    td.dataset.key = String(at.key);
    td.dataset.value = at.value === null ? '' : String(at.value);
  }
  cell(row.change);
  return tr;
}

// The steps list: the items of sentences that changed are made again, and
// the rest kept; the crashed mark moves when the crash does.
function drawSteps() {
  const list = document.getElementById('steps');
  const crashed = (sentence) => crash && crash.step >= sentence.first && crash.step <= sentence.last;
  while (list.children.length > sentencesKept) list.lastChild.remove();
  list.append(...sentences.slice(sentencesKept).map((sentence) => {
    const li = document.createElement('li');
    li.textContent = sentence.text;
    li.title = recorded.slice(sentence.first - 1, sentence.last).join('\n');
    li.dataset.first = String(sentence.first);
    li.dataset.last = String(sentence.last);
    if (sentence.open) li.className = 'open';
    if (crashed(sentence)) li.className = 'crashed';
    return li;
  }));
  sentencesKept = sentences.length;
  const crashKey = crash ? crash.step : null;
  if (crashKey !== crashShown) {
    crashShown = crashKey;
    sentences.forEach((sentence, i) => {
      const li = list.children[i];
      li.className = crashed(sentence) ? 'crashed' : sentence.open ? 'open' : '';
    });
  }
  // Scrolling to the last step lays the page out at once: only where the
  // drawer is open to be seen.
  const drawer = document.getElementById('steps-section');
  if (drawer.open) drawer.scrollTop = drawer.scrollHeight;
  document.getElementById('step-count').textContent = '(' + sentences.length + ')';
}

// ---------------------------------------------------------------------------
// The mouse in the views and on the drag buttons
// ---------------------------------------------------------------------------

// The host window pixel under the pointer: the window is the size the view
// is drawn at, so a screen pixel is a window pixel, and a drag of N pixels
// on screen is one of N pixels for the tool.
export function hostPixel(svg, event) {
  const box = svg.getBoundingClientRect();
  return [Math.round(event.clientX - box.left), Math.round(event.clientY - box.top)];
}

// Shift or Ctrl stands for the modifier key: the tool sees event flag bit 8.
const modifier = (event) => event.shiftKey || event.ctrlKey;

// A press that moves less than this many screen pixels before its release
// is a click: it selects, and the tool never sees it.
const clickSlop = 3;

// The item whose dot is drawn nearest the window pixel, within reach of
// the pointer, or null.
function itemAt(viewport, pixel) {
  const view = framedView(previewed(state.viewports[viewport], viewport), viewport);
  let found = null, nearest = 10;
  for (const item of view.items) {
    if (!finitePoint(item.after)) continue;
    const d = Math.hypot(item.after[0] - pixel[0], item.after[1] - pixel[1]);
    if (d <= nearest) {
      nearest = d;
      found = item.name;
    }
  }
  return found;
}

// A click on an item selects it alone; with Shift it is added to the
// selection, or taken out of it when it was in. A click on no item does
// nothing.
function clickToSelect(viewport, pixel, adding) {
  const name = itemAt(viewport, pixel);
  if (name === null) return;
  // Shift adds to the selection the page holds; with selected items left
  // out of the state it holds only part of it, and would drop the rest.
  if (adding && state.selectedLeftOut > 0) return;
  const selected = state.items.filter((item) => item.selected).map((item) => item.name);
  const items = !adding ? [name] : selected.includes(name) ? selected.filter((n) => n !== name) : [...selected, name];
  if (items.length === selected.length && items.every((n, i) => n === selected[i])) return;
  send({ do: 'select', items });
}

// A press in a view is held back until the pointer moves: then the tool
// gets it, at the pixel where it was pressed, and the drag goes on as the
// tool's. Released before it moved, it is a click, which selects.
function listenForMouse(svg, viewport) {
  svg.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || mouse || !state) return;
    event.preventDefault();
    svg.setPointerCapture(event.pointerId);
    const pixel = hostPixel(svg, event);
    mouse = { svg, pointer: event.pointerId, viewport, rejected: false, press: pixel, last: pixel,
      modifier: modifier(event), client: [event.clientX, event.clientY], dragging: false };
  });
  svg.addEventListener('pointermove', (event) => {
    if (!mouse || mouse.svg !== svg || mouse.rejected) return;
    if (!mouse.dragging) {
      if (Math.hypot(event.clientX - mouse.client[0], event.clientY - mouse.client[1]) < clickSlop) return;
      send({ do: 'down', viewport, pixel: mouse.press, modifier: mouse.modifier });
      mouse.dragging = true; // from here on no view's new size is sent until the release
    }
    const pixel = hostPixel(svg, event);
    if (pixel[0] === mouse.last[0] && pixel[1] === mouse.last[1]) return;
    mouse.last = pixel;
    send({ do: 'move', pixel, modifier: modifier(event) });
  });
  const release = (event, where) => {
    if (!mouse || mouse.svg !== svg) return;
    const pressed = mouse;
    mouse = null;
    if (!pressed.dragging) {
      if (where.pixel) clickToSelect(viewport, pressed.press, event.shiftKey);
      return;
    }
    if (!pressed.rejected) send({ do: 'up', ...where, modifier: modifier(event) });
  };
  svg.addEventListener('pointerup', (event) => release(event, { pixel: hostPixel(svg, event) }));
  svg.addEventListener('pointercancel', (event) => release(event, {}));
}

// Dragging across a drag button: one nudge at the press (the first event
// from a button only records it), then one for every 4 pixels moved.
function listenForNudge(box, field) {
  let start = null, position = 0;
  box.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !state.panel || !state.panel.open) return;
    event.preventDefault();
    box.setPointerCapture(event.pointerId);
    start = event.clientX;
    position = 0;
    send({ do: 'nudge', control: field.label, nth: field.nth, positions: [0] });
  });
  box.addEventListener('pointermove', (event) => {
    if (start === null) return;
    const now = Math.round((event.clientX - start) / 4);
    if (now === position) return;
    position = now;
    send({ do: 'nudge', control: field.label, nth: field.nth, positions: [now] });
  });
  const end = () => { start = null; };
  box.addEventListener('pointerup', end);
  box.addEventListener('pointercancel', end);
}

// ---------------------------------------------------------------------------
// The header
// ---------------------------------------------------------------------------

function setTime() {
  const input = document.getElementById('time');
  const value = Number(input.value.trim());
  if (input.value.trim() === '' || !Number.isFinite(value)) {
    showMessage('"' + input.value + '" is not a time in seconds');
    return;
  }
  send({ do: 'time', value });
}

document.getElementById('activate').addEventListener('click', () => send({ do: 'activate' }));
document.getElementById('done').addEventListener('click', () => send({ do: 'done' }));
document.getElementById('close').addEventListener('click', () => send({ do: 'close' }));
document.getElementById('set-time').addEventListener('click', setTime);
document.getElementById('time').addEventListener('keydown', (e) => { if (e.key === 'Enter') setTime(); });
document.getElementById('undo').addEventListener('click', () => request('undo'));
document.getElementById('redo').addEventListener('click', () => request('redo'));
document.getElementById('save').href = api('scenario');
document.getElementById('save-gltf').href = api('scene.glb');
window.addEventListener('resize', () => { if (state) drawPanel(); });
document.getElementById('steps-section').addEventListener('toggle', (event) => {
  if (event.target.open) event.target.scrollTop = event.target.scrollHeight;
});

// Escape cancels a drag: it stands in the recording as a press and release
// at the pixel where it began. Ctrl+Z (Cmd+Z) undoes and Ctrl+Shift+Z or
// Ctrl+Y redoes, except in a text field, which undoes its own typing.
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && mouse) {
    event.preventDefault();
    const pressed = mouse;
    mouse = null;
    if (pressed.svg.hasPointerCapture(pressed.pointer)) pressed.svg.releasePointerCapture(pressed.pointer);
    if (pressed.dragging && !pressed.rejected) {
      // The drag comes to nothing: its moves are taken back, and the tool
      // is pressed and let go at the same pixel.
      request('undo');
      send({ do: 'down', viewport: pressed.viewport, pixel: pressed.press, modifier: pressed.modifier });
      send({ do: 'up', pixel: pressed.press, modifier: pressed.modifier });
    }
    return;
  }
  const command = (event.ctrlKey || event.metaKey) && !event.altKey;
  const key = event.key.toLowerCase();
  const undoKey = command && !event.shiftKey && key === 'z';
  const redoKey = command && ((event.shiftKey && key === 'z') || (!event.shiftKey && key === 'y'));
  if ((!undoKey && !redoKey) || event.repeat) return;
  const target = event.target;
  if (target instanceof HTMLInputElement && target.type === 'text') return;
  event.preventDefault();
  // A drag in progress is finished or cancelled first.
  if (!mouse) request(undoKey ? 'undo' : 'redo');
});
connect();
