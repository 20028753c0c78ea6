// The demo front end: one panel per ability of the shell, each with its own small log.
'use strict';

const LOG_LIMIT = 8;
const ATTENTION_DELAY_SECONDS = 5;
const RESIZE_SETTLE_MS = 250;
const SIGN_IN_STATE_KEY = 'dovra-demo-sign-in-state';

const byId = (id) => document.getElementById(id);

// The text a refused or failed call gives, as the shell wrote it.
function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

function shell() {
  const internals = window.__SHELL_INTERNALS__;
  if (!internals) throw new Error('Not inside dovra: open this page with tools/run.sh --demo.');
  return internals;
}

async function invoke(command, args = {}) {
  return shell().invoke(command, args);
}

function log(panel, text, kind = 'info') {
  const list = byId(`${panel}-log`);
  const entry = document.createElement('li');
  entry.className = kind;
  const time = document.createElement('time');
  time.textContent = new Date().toLocaleTimeString([], { hour12: false });
  const message = document.createElement('span');
  message.textContent = text;
  entry.append(time, message);
  list.prepend(entry);
  while (list.children.length > LOG_LIMIT) list.lastElementChild.remove();
}

// Runs a button's action; whatever it throws ends up in the panel's log.
function onClick(id, panel, action) {
  byId(id).addEventListener('click', async () => {
    try {
      await action();
    } catch (error) {
      log(panel, errorText(error), 'error');
    }
  });
}

async function loadConfig() {
  const response = await fetch('/demo-config.json', { cache: 'no-store' });
  if (!response.ok) throw new Error(`/demo-config.json: HTTP ${response.status}`);
  return response.json();
}

// --- Notifications -----------------------------------------------------------------------

function setUpNotifications() {
  onClick('notify-bridge', 'notifications', () => {
    if (typeof window.__dovraNotify !== 'function') {
      throw new Error('window.__dovraNotify is missing');
    }
    window.__dovraNotify('Hello from the demo', 'Sent through window.__dovraNotify.');
    log('notifications', 'Sent through __dovraNotify (it asks for attention too).');
  });

  onClick('notify-web', 'notifications', async () => {
    const permission = await Notification.requestPermission();
    log('notifications', `Notification.requestPermission() answered "${permission}".`);
    new Notification('Hello from the demo', { body: 'Sent through window.Notification.' });
    log('notifications', 'Sent through new Notification(…).');
  });

  const button = byId('attention');
  const label = button.textContent;
  onClick('attention', 'notifications', async () => {
    button.disabled = true;
    try {
      for (let left = ATTENTION_DELAY_SECONDS; left > 0; left--) {
        button.textContent = `Asking in ${left} s… switch away now`;
        await new Promise((resolve) => setTimeout(resolve, 1000));
      }
      await invoke('plugin:window|request_user_attention', {
        label: 'main',
        value: { type: 'Critical' },
      });
      log('notifications', 'Asked for the user\u2019s attention.');
    } finally {
      button.textContent = label;
      button.disabled = false;
    }
  });
}

// --- Page events -------------------------------------------------------------------------

function setUpEvents() {
  const listening = new Map(); // event name -> listener id
  const eventName = () => byId('event-name').value.trim();

  onClick('event-listen', 'events', async () => {
    const event = eventName();
    const handler = shell().transformCallback((delivered) => {
      log('events', `Heard ${delivered.event}: ${JSON.stringify(delivered.payload)}`, 'arrived');
    });
    const id = await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler });
    listening.set(event, [...(listening.get(event) ?? []), id]);
    log('events', `Listening to ${event} (listener ${id}).`);
  });

  onClick('event-emit', 'events', async () => {
    const event = eventName();
    const payload = { text: byId('event-payload').value, sentAt: new Date().toISOString() };
    await invoke('plugin:event|emit', { event, payload });
    log('events', `Emitted ${event}.`);
  });

  onClick('event-unlisten', 'events', async () => {
    const event = eventName();
    const ids = listening.get(event) ?? [];
    if (ids.length === 0) throw new Error(`Not listening to ${event}.`);
    for (const eventId of ids) await invoke('plugin:event|unlisten', { event, eventId });
    listening.delete(event);
    log('events', `Stopped listening to ${event}.`);
  });
}

// --- Window drag events ------------------------------------------------------------------

function position(payload) {
  return `(${Math.round(payload.position.x)}, ${Math.round(payload.position.y)})`;
}

async function listenTo(event, callback) {
  const handler = shell().transformCallback((delivered) => callback(delivered.payload));
  await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler });
}

async function setUpDrops() {
  const zone = byId('drop-zone');
  const pointer = byId('drop-position');
  await listenTo('shell://drag-enter', (payload) => {
    zone.classList.add('active');
    pointer.textContent = position(payload);
    log('drops', `Enter at ${position(payload)} with ${payload.paths.length} file(s).`);
  });
  await listenTo('shell://drag-over', (payload) => {
    pointer.textContent = position(payload);
  });
  await listenTo('shell://drag-drop', (payload) => {
    zone.classList.remove('active');
    pointer.textContent = position(payload);
    log('drops', `Dropped at ${position(payload)}: ${payload.paths.join(', ')}`, 'arrived');
  });
  await listenTo('shell://drag-leave', () => {
    zone.classList.remove('active');
    pointer.textContent = '\u2014';
    log('drops', 'Left the window.');
  });
  log('drops', 'Listening to the window\u2019s drag events.');
}

// --- Title bar ---------------------------------------------------------------------------

function setUpWindowState() {
  const shown = byId('window-state');
  let last = null;
  const update = async () => {
    try {
      const maximized = await invoke('plugin:window|is_maximized');
      shown.textContent = `window: ${maximized ? 'maximized' : 'normal'}`;
      if (last !== null && maximized !== last) {
        log('window', maximized ? 'Maximized.' : 'Restored.');
      }
      last = maximized;
    } catch (error) {
      shown.textContent = 'window: unknown';
      log('window', errorText(error), 'error');
    }
  };
  // A resize by hand fires many events: ask once it has settled.
  let settling = 0;
  window.addEventListener('resize', () => {
    clearTimeout(settling);
    settling = setTimeout(update, RESIZE_SETTLE_MS);
  });
  update();
}

// --- Sign-in -----------------------------------------------------------------------------

function randomState() {
  const bytes = crypto.getRandomValues(new Uint8Array(8));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// After the return the window is at the start page with the link's query and fragment.
function showSignInReturn() {
  if (!location.search && !location.hash) return;
  const sent = sessionStorage.getItem(SIGN_IN_STATE_KEY);
  const fragment = new URLSearchParams(location.hash.slice(1));
  const query = location.search || '(none)';
  const hash = location.hash || '(none)';
  log('sign-in', `Back in dovra with query ${query} and fragment ${hash}`, 'arrived');
  if (sent) {
    const matches = fragment.get('state') === sent;
    log('sign-in', `Its state is ${matches ? '' : 'not '}the one this page sent.`,
        matches ? 'info' : 'error');
  }
  byId('sign-in').classList.add('highlight');
  byId('sign-in').scrollIntoView({ block: 'nearest' });
}

function setUpSignIn(config) {
  onClick('sign-in-start', 'sign-in', async () => {
    const state = randomState();
    sessionStorage.setItem(SIGN_IN_STATE_KEY, state);
    const { providerUrl, dovraBinary } = await config;
    const provider = new URL(providerUrl);
    provider.searchParams.set('state', state);

    const link = signInReturnLink(state);
    byId('sign-in-link').textContent = link;
    byId('sign-in-command').textContent = `${shellQuote(dovraBinary)} ${shellQuote(link)}`;
    byId('sign-in-return').hidden = false;

    log('sign-in', `Opening the provider in your browser: ${provider.href}`);
    // The shell's sign-in guard takes this navigation and gives it to the browser.
    location.href = provider.href;
  });
  showSignInReturn();
}

// --- A refused command -------------------------------------------------------------------

function setUpRefused() {
  onClick('refused-call', 'refused', async () => {
    const command = byId('refused-command').value;
    try {
      const answer = await invoke(command);
      log('refused', `${command} was allowed and answered ${JSON.stringify(answer)}.`);
    } catch (error) {
      log('refused', errorText(error), 'refusal');
    }
  });
}

// --- Start -------------------------------------------------------------------------------

const config = loadConfig();
config.catch((error) => log('sign-in', `No demo configuration: ${errorText(error)}`, 'error'));
setUpNotifications();
setUpEvents();
setUpWindowState();
setUpSignIn(config);
setUpRefused();
setUpDrops().catch((error) => log('drops', errorText(error), 'error'));
