// DA660 dashboard: polls the state snapshot and sends the rider's actions.
// Polls go one at a time; actions go one at a time, in the order they were
// made, each with the session token of the page.
'use strict';

(() => {
  const POLL_MS = 250;
  const RETRY_MS = 1000;
  const TRACE_ROWS = 16;
  const TRANSCRIPT_ROWS = 12;
  const ERROR_LOG_ROWS = 20;

  const $ = (id) => document.getElementById(id);
  const tokenElement = document.querySelector('meta[name="da660-token"]');
  const token = tokenElement ? tokenElement.getAttribute('content') || '' : '';

  // ---- formatting: absent, null and non-finite values show blank ----

  const blank = (v) => v === undefined || v === null || (typeof v === 'number' && !Number.isFinite(v));
  const plain = (v) => {
    if (blank(v)) return '';
    if (typeof v === 'boolean') return v ? 'yes' : 'no';
    if (typeof v === 'object') return '';
    return String(v);
  };
  const yesNo = (v) => (typeof v === 'boolean' ? (v ? 'yes' : 'no') : '');
  const onOff = (v) => (typeof v === 'boolean' ? (v ? 'on' : 'off') : '');
  const fixed = (digits) => (v) => (typeof v === 'number' && Number.isFinite(v) ? v.toFixed(digits) : '');
  const hex = (width) => (v) =>
    typeof v === 'number' && Number.isFinite(v) ? '0x' + v.toString(16).toUpperCase().padStart(width, '0') : '';
  const list = (format) => (v) => (Array.isArray(v) ? v.map(format).join(' ') : '');
  const gear = (v) => (v === 0 ? 'N' : plain(v));
  const at = (object, ...keys) => {
    let v = object;
    for (const k of keys) {
      if (v === null || typeof v !== 'object') return undefined;
      v = v[k];
    }
    return v;
  };

  const setText = (id, text) => {
    const el = $(id);
    if (el && el.textContent !== text) el.textContent = text;
  };

  // ---- what the page shows, element id by element id ----

  const faultLabel = (s) => {
    const id = at(s, 'bike', 'fault');
    const preset = (at(s, 'bike', 'faults') || []).find((f) => f && f.id === id);
    return preset ? plain(preset.label) : plain(id);
  };

  const fields = [
    ['bike-selected', (s) => plain(at(s, 'bike', 'selected'))],
    ['bike-powered', (s) => yesNo(at(s, 'bike', 'powered'))],
    ['bike-authentication', (s) => plain(at(s, 'bike', 'authentication'))],
    ['bike-run', (s) => onOff(at(s, 'bike', 'run'))],
    ['bike-starting', (s) => yesNo(at(s, 'bike', 'starting'))],
    ['bike-rotating', (s) => yesNo(at(s, 'bike', 'rotating'))],
    ['bike-gear', (s) => gear(at(s, 'bike', 'gear'))],
    ['bike-throttle', (s) => plain(at(s, 'bike', 'throttle'))],
    ['bike-model', (s) => plain(at(s, 'bike', 'model'))],
    ['bike-coolant', (s) => plain(at(s, 'bike', 'coolant'))],
    ['bike-fault', faultLabel],

    ['meter-connected', (s) => yesNo(at(s, 'bike', 'meter', 'connected'))],
    ['meter-frames', (s) => plain(at(s, 'bike', 'meter', 'frames'))],
    ['meter-speed-kmh', (s) => fixed(1)(at(s, 'bike', 'meter', 'speed_kmh'))],
    ['meter-speed-mph', (s) => fixed(1)(at(s, 'bike', 'meter', 'speed_mph'))],
    ['meter-warning', (s) => onOff(at(s, 'bike', 'meter', 'warning'))],
    ['meter-fault', (s) => plain(at(s, 'bike', 'meter', 'fault'))],
    ['meter-fault-name', (s) => plain(at(s, 'bike', 'meter', 'fault_name'))],
    ['meter-mode', (s) => plain(at(s, 'bike', 'meter', 'mode'))],
    ['meter-diagnostic-id', (s) => plain(at(s, 'bike', 'meter', 'diagnostic_id'))],
    ['meter-diagnostic-value', (s) => plain(at(s, 'bike', 'meter', 'diagnostic_value'))],
    ['meter-diagnostic-name', (s) => plain(at(s, 'bike', 'meter', 'diagnostic_name'))],
    ['meter-diagnostic-kind', (s) => plain(at(s, 'bike', 'meter', 'diagnostic_kind'))],
    ['meter-entry-seconds', (s) => fixed(1)(at(s, 'bike', 'meter', 'entry_seconds'))],
    ['meter-frame', (s) => list(hex(2))(at(s, 'bike', 'meter', 'frame'))],
    ['meter-log', (s) => {
      const log = at(s, 'bike', 'meter', 'log');
      return Array.isArray(log) ? log.map(plain).join('\n') : '';
    }],

    ['plant-rpm', (s) => fixed(0)(at(s, 'bike', 'plant', 'rpm'))],
    ['plant-road-kmh', (s) => fixed(1)(at(s, 'bike', 'plant', 'road_kmh'))],
    ['plant-crank-revolutions', (s) => fixed(1)(at(s, 'bike', 'plant', 'crank_revolutions'))],
    ['plant-combustions', (s) => plain(at(s, 'bike', 'plant', 'combustions'))],
    ['plant-sparks', (s) => plain(at(s, 'bike', 'plant', 'sparks'))],
    ['plant-injections', (s) => plain(at(s, 'bike', 'plant', 'injections'))],
    ['plant-injection-ms', (s) => fixed(3)(at(s, 'bike', 'plant', 'injection_ms'))],
    ['plant-inertia', (s) => fixed(5)(at(s, 'bike', 'plant', 'inertia_kg_m2'))],
    ['plant-vss-hz', (s) => fixed(1)(at(s, 'bike', 'plant', 'vss_pulses_hz'))],
    ['plant-tyre', (s) => fixed(1)(at(s, 'bike', 'plant', 'tyre_circumference_mm'))],
    ['plant-vss-per-turn', (s) => fixed(1)(at(s, 'bike', 'plant', 'vss_pulses_per_shaft_turn'))],
    ['plant-fixture', (s) => yesNo(at(s, 'bike', 'plant', 'fixture'))],

    ['runtime-paused', (s) => yesNo(at(s, 'runtime', 'paused'))],
    ['runtime-ratio', (s) => fixed(3)(at(s, 'runtime', 'realtime_ratio'))],
    ['runtime-behind', (s) => fixed(1)(at(s, 'runtime', 'behind_ms'))],
    ['runtime-clock', (s) => plain(at(s, 'runtime', 'clock_hz'))],
    ['runtime-profile', (s) => plain(at(s, 'runtime', 'timing_profile'))],
    ['runtime-independent', (s) => yesNo(at(s, 'runtime', 'independent'))],

    ['engine-image', (s) => plain(at(s, 'image'))],
    ['counts-bus-cycles', (s) => plain(at(s, 'counts', 'bus_cycles'))],
    ['counts-fault', (s) => yesNo(at(s, 'counts', 'fault'))],
    ['counts-adc-conversions', (s) => plain(at(s, 'counts', 'adc_conversions'))],
    ['counts-irq-count', (s) => plain(at(s, 'counts', 'irq_count'))],
    ['counts-timer-edges', (s) => plain(at(s, 'counts', 'timer_edges'))],
    ['counts-timer-matches', (s) => plain(at(s, 'counts', 'timer_matches'))],
    ['counts-cop-services', (s) => plain(at(s, 'counts', 'cop_services'))],
    ['output-3', (s) => plain(at(s, 'output_transitions', '3'))],
    ['output-6', (s) => plain(at(s, 'output_transitions', '6'))],
    ['output-7', (s) => plain(at(s, 'output_transitions', '7'))],
    ['engine-synchronized', (s) => yesNo(at(s, 'synchronized'))],
    ['engine-pitch-ticks', (s) => plain(at(s, 'pitch_ticks'))],
    ['engine-crank-pitch', (s) => plain(at(s, 'crank_pitch'))],
    ['engine-authentication-required', (s) => yesNo(at(s, 'authentication_required'))],
    ['engine-authentication-inhibit', (s) => yesNo(at(s, 'authentication_inhibit'))],
    ['engine-authentication-complete', (s) => yesNo(at(s, 'authentication_complete'))],
    ['engine-lean-sensor-fault', (s) => yesNo(at(s, 'lean_sensor_fault'))],
    ['engine-sidestand-inhibit', (s) => yesNo(at(s, 'sidestand_inhibit'))],
    ['engine-faults', (s) => list(hex(2))(at(s, 'faults'))],
    ['engine-storage-origin', (s) => plain(at(s, 'storage', 'origin'))],
    ['engine-storage-sha256', (s) => plain(at(s, 'storage', 'sha256'))],
    ['engine-state', (s) => (s.loaded === true ? '' : 'key off')],
  ];
  for (let ch = 0; ch < 8; ch++) fields.push([`adc-${ch}`, (s) => plain(at(s, 'adc', ch))]);

  // Rows of a table body, rebuilt only when their text changes.
  const fillRows = (id, rows) => {
    const body = $(id);
    const key = JSON.stringify(rows);
    if (body.dataset.rows === key) return;
    body.dataset.rows = key;
    body.replaceChildren(...rows.map((cells) => {
      const tr = document.createElement('tr');
      for (const cell of cells) {
        const td = document.createElement('td');
        td.textContent = cell;
        tr.append(td);
      }
      return tr;
    }));
  };

  // Options of a select, rebuilt only when the list changes.
  const fillOptions = (select, options) => {
    const key = JSON.stringify(options);
    if (select.dataset.options === key) return;
    const keep = select.value;
    select.dataset.options = key;
    select.replaceChildren(...options.map(([value, label]) => {
      const option = document.createElement('option');
      option.value = value;
      option.textContent = label;
      return option;
    }));
    if (options.some(([value]) => value === keep)) select.value = keep;
  };

  // ---- controls the snapshot keeps in step while the user leaves them alone ----

  const editing = new Map(); // element -> number of its actions not yet answered
  const busyWith = (el) => (editing.get(el) || 0) > 0 || el.dataset.dragging === 'yes';

  const syncValue = (el, value) => {
    if (blank(value) || busyWith(el)) return;
    if (el.type === 'checkbox') el.checked = value === true;
    else if (el.value !== String(value)) el.value = String(value);
  };

  const render = (s) => {
    if (s === null || typeof s !== 'object' || Array.isArray(s)) return;
    for (const [id, get] of fields) setText(id, get(s));

    const powered = s.loaded === true;
    $('engine-panel').classList.toggle('off', !powered);
    $('meter-warning-lamp').classList.toggle('lit', at(s, 'bike', 'meter', 'warning') === true);
    setText('runtime-error', plain(s.error));

    const trace = Array.isArray(s.trace) ? s.trace.slice(-TRACE_ROWS) : [];
    fillRows('trace-rows', trace.map((e) =>
      [plain(at(e, 'cycle')), plain(at(e, 'kind')), plain(at(e, 'channel')), plain(at(e, 'value')), hex(4)(at(e, 'pc'))]));
    const transcript = Array.isArray(s.transcript) ? s.transcript.slice(-TRANSCRIPT_ROWS) : [];
    fillRows('transcript-rows', transcript.map((e) =>
      [plain(at(e, 'channel')), plain(at(e, 'request')), plain(at(e, 'reply'))]));

    const imageList = Array.isArray(s.images) ? s.images : [];
    fillOptions($('image-select'), [['', 'Choose an image'],
      ...imageList.map((i) => [plain(at(i, 'id')), plain(at(i, 'label'))])]);
    const models = at(s, 'bike', 'models');
    fillOptions($('model-select'), (Array.isArray(models) ? models : []).map((m) => [plain(m), plain(m).toUpperCase()]));
    const faults = at(s, 'bike', 'faults');
    fillOptions($('fault-select'), (Array.isArray(faults) ? faults : []).map((f) => [plain(at(f, 'id')), plain(at(f, 'label'))]));

    // The image list is a choice for the Load button: it follows the snapshot
    // only when the selected image changes there.
    const selected = plain(at(s, 'bike', 'selected'));
    const images = $('image-select');
    if (images.dataset.selected !== selected) {
      images.dataset.selected = selected;
      images.value = selected;
    }
    syncValue($('model-select'), at(s, 'bike', 'model'));
    syncValue($('fault-select'), at(s, 'bike', 'fault'));
    syncValue($('gear-select'), at(s, 'bike', 'gear'));
    syncValue($('throttle-input'), at(s, 'bike', 'throttle'));
    syncValue($('coolant-input'), at(s, 'bike', 'coolant'));
    syncValue($('run-switch'), at(s, 'bike', 'run'));
    $('model-select').disabled = powered;
    setText('throttle-input-value', $('throttle-input').value);
    setText('coolant-input-value', $('coolant-input').value);
  };

  // ---- messages ----

  const showConnection = (text) => {
    setText('connection-status', text || 'Connected');
    $('connection-status').classList.toggle('bad', Boolean(text));
  };

  const showActionError = (context, text) => {
    setText('action-error-context', context);
    setText('action-error', text);
    $('messages').classList.toggle('failed', text !== '');
    if (text === '') return;
    const item = document.createElement('li');
    item.textContent = `${new Date().toLocaleTimeString()} ${context}: ${text}`;
    const log = $('error-log');
    log.prepend(item);
    while (log.children.length > ERROR_LOG_ROWS) log.lastElementChild.remove();
  };

  // The text of a failed answer: the server's {"error"} when there is one.
  const failureText = (status, data, raw) => {
    if (data && typeof data === 'object' && typeof data.error === 'string') return data.error;
    const body = raw.trim();
    return body !== '' ? body : `HTTP ${status}`;
  };

  const parse = (text) => {
    try {
      return JSON.parse(text);
    } catch (e) {
      return undefined;
    }
  };

  // ---- actions: one at a time, in order ----

  const queue = [];
  let sending = false;
  let answered = 0; // actions answered so far; a poll sent before an answer is stale

  const showPending = () => setText('pending-actions', `${queue.length + (sending ? 1 : 0)} queued`);

  const send = (body, control) => {
    if (control) editing.set(control, (editing.get(control) || 0) + 1);
    queue.push({ body, control });
    showPending();
    pump();
  };

  const pump = async () => {
    if (sending || queue.length === 0) return;
    sending = true;
    const { body, control } = queue.shift();
    showPending();
    const context = `${body.action} (${JSON.stringify(body)})`;
    // The control follows the snapshot again once its last action is answered.
    let settled = false;
    const settle = () => {
      if (settled) return;
      settled = true;
      answered++;
      if (control) editing.set(control, Math.max(0, (editing.get(control) || 0) - 1));
    };
    try {
      const response = await fetch('/api/action', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-DA660-Token': token },
        body: JSON.stringify(body),
        cache: 'no-store',
      });
      const raw = await response.text();
      const data = parse(raw);
      settle();
      if (response.ok && data && typeof data === 'object' && !Array.isArray(data)) {
        showActionError(`${body.action} done`, '');
        render(data);
      } else {
        showActionError(`${context} refused, HTTP ${response.status}`, failureText(response.status, data, raw));
      }
    } catch (e) {
      settle();
      showActionError(`${context} not sent`, e && e.message ? e.message : String(e));
    } finally {
      sending = false;
      showPending();
      pump();
    }
  };

  // ---- polling: one request in flight ----

  const poll = async () => {
    const before = answered;
    let delay = POLL_MS;
    try {
      const response = await fetch('/api/state', { cache: 'no-store' });
      const raw = await response.text();
      const data = parse(raw);
      if (!response.ok) {
        showConnection(`State: HTTP ${response.status} ${failureText(response.status, data, raw)}`);
        delay = RETRY_MS;
      } else if (data === undefined) {
        showConnection('State: not JSON');
        delay = RETRY_MS;
      } else {
        showConnection('');
        if (before === answered) render(data);
      }
    } catch (e) {
      showConnection(`State request failed: ${e && e.message ? e.message : e}`);
      delay = RETRY_MS;
    }
    window.setTimeout(poll, delay);
  };

  // ---- wiring ----

  // An integer field as a JSON number; a field that holds no number is not sent.
  const numberOf = (id, what) => {
    const el = $(id);
    const text = el.value.trim();
    const n = Number(text);
    if (text === '' || !Number.isFinite(n)) {
      showActionError(what, 'Enter a number');
      return undefined;
    }
    return n;
  };

  const click = (id, body) => $(id).addEventListener('click', () => send(typeof body === 'function' ? body() : body));

  click('load-button', () => ({ action: 'load', image: $('image-select').value }));
  click('key-on', { action: 'key', enabled: true, wrong_key: false });
  click('wrong-key', { action: 'key', enabled: true, wrong_key: true });
  click('key-off', { action: 'key', enabled: false });
  click('start-button', { action: 'start' });
  click('pause-button', { action: 'pause', paused: true });
  click('resume-button', { action: 'pause', paused: false });
  click('tick-button', { action: 'tick' });
  click('verify-button', { action: 'verify' });
  click('diagnostics-on', { action: 'diagnostics', enabled: true });
  click('diagnostics-off', { action: 'diagnostics', enabled: false });
  click('diagnostic-61', { action: 'diagnostic-item', number: 61 });
  click('diagnostic-62', { action: 'diagnostic-item', number: 62 });
  click('diagnostic-previous', { action: 'diagnostic-next', direction: -1 });
  click('diagnostic-next', { action: 'diagnostic-next', direction: 1 });
  click('diagnostic-test-on', { action: 'diagnostic-test', enabled: true });
  click('diagnostic-test-off', { action: 'diagnostic-test', enabled: false });
  click('clear-history', { action: 'clear-history' });

  $('step-button').addEventListener('click', () => {
    const instructions = numberOf('step-count', 'step');
    if (instructions !== undefined) send({ action: 'step', instructions });
  });
  $('adc-button').addEventListener('click', () => {
    const value = numberOf('adc-value', 'adc');
    if (value !== undefined) send({ action: 'adc', channel: Number($('adc-channel').value), value });
  });

  const control = (id, name, read) => {
    const el = $(id);
    el.addEventListener('change', () => {
      el.dataset.dragging = 'no';
      send({ action: 'control', name, value: read(el) }, el);
    });
  };
  control('model-select', 'model', (el) => el.value);
  control('fault-select', 'fault', (el) => el.value);
  control('gear-select', 'gear', (el) => Number(el.value));
  control('throttle-input', 'throttle', (el) => Number(el.value));
  control('coolant-input', 'coolant', (el) => Number(el.value));
  control('run-switch', 'run', (el) => el.checked);

  for (const id of ['throttle-input', 'coolant-input']) {
    const el = $(id);
    el.addEventListener('input', () => {
      el.dataset.dragging = 'yes';
      setText(`${id}-value`, el.value);
    });
  }

  $('action-error-dismiss').addEventListener('click', () => showActionError('', ''));

  showPending();
  poll();
})();
