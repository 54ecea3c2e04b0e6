#!/usr/bin/python3
"""The dashboard in headless Chromium, driven through its controls.

Each test class starts Corvala on a free loopback port with a root of its
own (the build's firmware and dashboard files) and one Chromium with its
own profile, and reads what the browser sent and received from its
performance log.

Usage: browser_test.py [unittest arguments, for example a class name]
The build tree comes from DA660_BINARY_DIR.
"""

import json
import os
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
LIMIT = 90  # seconds for any one condition; the machine may be busy

import selenium.webdriver.common.service as selenium_service
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait


class _NoDriverDownloads:
    """Stands in for Selenium's driver fetcher: the driver is the installed one."""

    def driver_location(self, browser):
        raise RuntimeError(f'{CHROMEDRIVER} is required (Debian package chromium-driver)')


selenium_service.SeleniumManager = _NoDriverDownloads

CSP = ("default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; "
       "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'")
ASSETS = {'/', '/dashboard.js', '/dashboard.css', '/logo.png', '/cockpit.png', '/ignition-key.png'}
ROUTES = ASSETS | {'/api/state', '/api/action', '/storage.bin', '/trace.csv'}
CSV_HEADER = 'cycle,kind,channel,value,pc\n'

COMPANION = 'da660-2004-2006-companion'  # immobiliser, offers both models
IMMOBILISER = 'da660-2c1-10'
IMMOBILISER_OFF = 'da660-2c1-10-immo-off'


def binary_dir():
    path = os.environ.get('DA660_BINARY_DIR')
    if not path:
        raise RuntimeError('DA660_BINARY_DIR names the build tree')
    return path


def same(a, b):
    """JSON equality with the types: true is not 1, 3 is not "3" nor 3.0."""
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    if head[:8] != b'\x89PNG\r\n\x1a\n' or head[12:16] != b'IHDR':
        raise AssertionError(f'{path} is not a PNG')
    return struct.unpack('>II', head[16:24])


class Corvala:
    """The emulator serving a temporary root of its own."""

    def __init__(self, port=None):
        build = binary_dir()
        self.root = tempfile.mkdtemp(prefix='dashboard-root-')
        shutil.copytree(os.path.join(build, 'bin', 'firmware'), os.path.join(self.root, 'firmware'))
        shutil.copytree(os.path.join(build, 'bin', 'emulator', 'web'), os.path.join(self.root, 'emulator', 'web'))
        self.process = None
        for _ in range(5):  # a port taken between asking and binding: another one
            self.port = port or free_port()
            self.process = subprocess.Popen(
                [os.path.join(build, 'bin', 'Corvala'), '--no-browser', '--port', str(self.port), '--root', self.root],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            banner = self._lines(3)
            if len(banner) == 3:
                break
            err = self.process.stderr.read().decode(errors='replace')
            self.process.wait()
            if 'Cannot bind' not in err or port:
                raise RuntimeError(f'Corvala did not start: {banner} {err}')
        else:
            raise RuntimeError('Corvala found no free port')
        self.origin = f'http://127.0.0.1:{self.port}'
        if banner[1] != self.origin + '/':
            raise RuntimeError(f'banner {banner}')
        page = self.get('/')[1].decode()
        self.token = re.search(r'name="da660-token" content="([0-9A-F]{64})"', page).group(1)

    def _lines(self, n):
        lines, data, deadline = [], b'', time.monotonic() + LIMIT
        fd = self.process.stdout.fileno()
        while len(lines) < n and time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], deadline - time.monotonic())
            if not ready:
                break
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            data += chunk
            lines = data.decode().split('\n')[:-1]
        return lines

    def get(self, path):
        with urllib.request.urlopen(self.origin + path, timeout=LIMIT) as r:
            return r.headers, r.read()

    def state(self):
        return json.loads(self.get('/api/state')[1])

    def act(self, body):
        """An action sent as the fixture, beside the page."""
        request = urllib.request.Request(self.origin + '/api/action', data=json.dumps(body).encode(), method='POST',
                                         headers={'X-DA660-Token': self.token, 'Content-Type': 'application/json'})
        with urllib.request.urlopen(request, timeout=LIMIT) as r:
            return json.loads(r.read())

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=LIMIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process:
            self.process.stdout.close()
            self.process.stderr.close()
        shutil.rmtree(self.root, ignore_errors=True)


class Browser:
    """Headless Chromium with its own profile, its browser and network logs kept."""

    def __init__(self):
        for path in (CHROMIUM, CHROMEDRIVER):
            if not os.access(path, os.X_OK):
                raise RuntimeError(f'{path} is missing (Debian packages chromium, chromium-driver)')
        self.profile = tempfile.mkdtemp(prefix='dashboard-profile-')
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ('--headless=new', f'--user-data-dir={self.profile}', '--window-size=1280,1000',
                         '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
                         '--disable-component-update', '--disable-sync', '--disable-default-apps',
                         '--disable-extensions', '--disable-dev-shm-usage',
                         # no name but the loopback address resolves: the browser reaches no other host
                         '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'):
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL', 'performance': 'ALL'})
        options.add_experimental_option('perfLoggingPrefs', {'enableNetwork': True, 'enablePage': False})
        self.driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)
        self.events = []    # performance log messages, in order
        self.console = []   # browser log entries, in order

    def quit(self):
        if self.driver:
            self.driver.quit()
            self.driver = None
        shutil.rmtree(self.profile, ignore_errors=True)

    # ---- logs ----

    def pull(self):
        for entry in self.driver.get_log('performance'):
            self.events.append(json.loads(entry['message'])['message'])
        self.console.extend(self.driver.get_log('browser'))

    def requests(self):
        """Every network request so far by id, in the order the browser sent them."""
        self.pull()
        found = {}
        for e in self.events:
            p = e.get('params', {})
            rid = p.get('requestId')
            if rid is None:
                continue
            r = found.setdefault(rid, {'id': rid})
            method = e['method']
            if method == 'Network.requestWillBeSent':
                r.update(url=p['request']['url'], method=p['request']['method'], document=p.get('documentURL'),
                         body=p['request'].get('postData'), sent=p['timestamp'])
            elif method == 'Network.requestWillBeSentExtraInfo':
                r['headers'] = p['headers']
            elif method == 'Network.responseReceived':
                r.update(status=p['response']['status'], response_headers=p['response']['headers'],
                         answered=p['timestamp'])
            elif method == 'Network.loadingFinished':
                r['finished'] = p['timestamp']
            elif method == 'Network.loadingFailed':
                r['failed'] = p.get('errorText', 'failed')
        return [r for r in found.values() if 'url' in r]

    def actions(self):
        """The page's POSTs to the action route, in the order sent."""
        return [r for r in self.requests() if r['method'] == 'POST' and r['url'].endswith('/api/action')]

    # ---- the page ----

    def wait(self, condition, what):
        return WebDriverWait(self.driver, LIMIT, poll_frequency=0.05).until(lambda d: condition(), what)

    def el(self, id):
        return self.driver.find_element(By.ID, id)

    def text(self, id):
        return self.el(id).get_property('textContent')

    def shows(self, id, text):
        self.wait(lambda: self.text(id) == text, f'#{id} showing {text!r} (shows {self.text(id)!r})')

    def select(self, id, value):
        Select(self.el(id)).select_by_value(value)

    def type_into(self, id, text):
        field = self.el(id)
        field.clear()
        field.send_keys(text)


class DashboardCase(unittest.TestCase):
    """One Corvala and one browser on its page for the tests of a class."""

    @classmethod
    def setUpClass(cls):
        cls.server = Corvala()
        try:
            cls.browser = Browser()
        except BaseException:
            cls.server.stop()
            raise
        cls.browser.driver.get(cls.server.origin + '/')
        cls.wait_rendered()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.stop()

    @classmethod
    def wait_rendered(cls):
        b = cls.browser
        b.wait(lambda: b.text('connection-status') == 'Connected' and
               len(b.el('image-select').find_elements(By.TAG_NAME, 'option')) == 6, 'the first snapshot shown')

    # The fixture's own way to a state; the page follows by polling.
    def fixture(self, *bodies):
        for body in bodies:
            self.server.act(body)
        state = self.server.state()
        self.browser.shows('bike-selected', state['bike']['selected'] or '')
        self.browser.shows('bike-powered', 'yes' if state['bike']['powered'] else 'no')
        run = state['bike']['run']
        self.browser.shows('bike-run', 'on' if run else 'off')
        self.browser.wait(lambda: self.browser.el('run-switch').is_selected() == run, 'the run switch following')
        return state

    # Runs a UI step and returns the one action it sent, once answered.
    def sent_by(self, ui, count=1):
        b = self.browser
        before = len(b.actions())
        ui()
        b.wait(lambda: len(b.actions()) >= before + count and
               all('status' in r and 'headers' in r for r in b.actions()[before:]), 'the action answered')
        sent = b.actions()[before:]
        self.assertEqual(len(sent), count, [r['body'] for r in sent])
        return sent

    def assert_body(self, request, expected):
        body = json.loads(request['body'])
        self.assertTrue(same(body, expected), f'sent {request["body"]}, expected {json.dumps(expected)}')

    def page_text(self):
        return self.browser.driver.execute_script('return document.body.innerText + "\\n" + document.body.textContent;')

    def assert_no_blank_words(self):
        text = self.page_text()
        found = re.findall(r'undefined|null|NaN', text)
        self.assertEqual(found, [], text)


class PageLoad(DashboardCase):
    def test_policy_routes_and_pictures(self):
        b, origin = self.browser, self.server.origin
        requests = b.requests()
        console = list(b.console)

        page = [r for r in requests if r['url'] == origin + '/' and r['method'] == 'GET']
        self.assertEqual(len(page), 1)
        headers = {k.lower(): v for k, v in page[0]['response_headers'].items()}
        self.assertEqual(headers.get('content-security-policy'), CSP)
        self.assertEqual(page[0]['status'], 200)

        # No refusal by the policy and no failed load while the page came up.
        for entry in console:
            self.assertNotIn('Content Security Policy', entry['message'])
            self.assertNotEqual(entry['level'], 'SEVERE', entry['message'])

        # The page's own requests (the log also holds the start page's).
        own = [r for r in requests if r['document'] == origin + '/']
        self.assertEqual([r['url'] for r in own if 'failed' in r], [])
        paths = set()
        for r in own:
            self.assertTrue(r['url'].startswith(origin + '/'), r['url'])
            path = r['url'][len(origin):]
            self.assertIn(path, ROUTES)
            self.assertEqual(r['status'], 200, path)
            paths.add(path)
        self.assertTrue(ASSETS | {'/api/state'} <= paths, paths)

        sizes = b.driver.execute_script(
            'return Array.from(document.images, (i) => [i.id, i.complete, i.naturalWidth, i.naturalHeight]);')
        self.assertEqual(sorted(s[0] for s in sizes), ['cockpit-picture', 'key-picture', 'logo'])
        for id, complete, width, height in sizes:
            self.assertTrue(complete and width > 0 and height > 0, id)

        # The lists offer what the snapshot lists: labels shown, ids as values.
        state = self.server.state()
        options = lambda id: b.driver.execute_script(
            'return Array.from(document.getElementById(arguments[0]).options, (o) => [o.value, o.text]);', id)
        self.assertEqual(options('image-select')[1:], [[i['id'], i['label']] for i in state['images']])
        self.assertIn(' \u00b7 ', options('image-select')[1][1])
        self.assertEqual(options('fault-select'), [[f['id'], f['label']] for f in state['bike']['faults']])
        self.assertEqual([v for v, _ in options('model-select')], state['bike']['models'])

        # Every control stays inside its panel, the image labels being the longest.
        outside = b.driver.execute_script(
            "return Array.from(document.querySelectorAll('.panel button, .panel select, .panel input'),"
            " (e) => [e.id, e.getBoundingClientRect(), e.closest('.panel').getBoundingClientRect()])"
            ".filter(([, r, p]) => r.left < p.left || r.right > p.right).map(([id]) => id);")
        self.assertEqual(outside, [])

        # The probe sees a refusal when there is one: a style attribute set by script.
        b.driver.execute_script("document.body.setAttribute('style', 'color: red');")
        b.wait(lambda: b.pull() or any('Content Security Policy' in e['message'] for e in b.console),
               'the policy refusal logged')


class KeyOn(DashboardCase):
    def test_chosen_image_keyed_on_with_token_and_origin(self):
        b, origin = self.browser, self.server.origin
        token = b.driver.execute_script('return document.querySelector(\'meta[name="da660-token"]\').content;')
        self.assertRegex(token, r'^[0-9A-F]{64}$')

        def choose():
            b.select('image-select', IMMOBILISER)
            b.el('load-button').click()

        load, = self.sent_by(choose)
        self.assertEqual(load['status'], 200)
        b.shows('bike-selected', IMMOBILISER)
        key, = self.sent_by(lambda: b.el('key-on').click())
        for r in (load, key):
            headers = {k.lower(): v for k, v in r['headers'].items()}
            self.assertEqual(headers.get('x-da660-token'), token)
            self.assertEqual(headers.get('origin'), origin)
            self.assertTrue(headers.get('content-type', '').startswith('application/json'))
            self.assertEqual(r['status'], 200)
        self.assert_body(key, {'action': 'key', 'enabled': True, 'wrong_key': False})
        b.shows('bike-powered', 'yes')
        b.shows('bike-authentication', 'Key accepted')

        shot = os.path.join(binary_dir(), 'tests', 'dashboard-key-on.png')
        os.makedirs(os.path.dirname(shot), exist_ok=True)
        self.assertTrue(b.driver.save_screenshot(shot))
        width, height, ratio = b.driver.execute_script(
            'return [window.innerWidth, window.innerHeight, window.devicePixelRatio];')
        self.assertEqual(png_size(shot), (round(width * ratio), round(height * ratio)))

    def test_key_on_then_start_run_in_order(self):
        b = self.browser
        self.fixture({'action': 'load', 'image': IMMOBILISER_OFF},
                     {'action': 'control', 'name': 'run', 'value': True})
        b.shows('bike-run', 'on')

        def both():
            b.el('key-on').click()
            b.el('start-button').click()

        key, start = self.sent_by(both, count=2)
        self.assert_body(key, {'action': 'key', 'enabled': True, 'wrong_key': False})
        self.assert_body(start, {'action': 'start'})
        self.assertEqual((key['status'], start['status']), (200, 200))
        self.assertGreaterEqual(start['sent'], key['answered'], 'one action at a time')
        b.wait(lambda: 'yes' in (b.text('bike-starting'), b.text('bike-rotating')), 'starting or rotating')
        self.assertEqual(b.text('action-error'), '')
        self.assertEqual(b.text('runtime-error'), '')

    def test_refusal_shows_the_servers_text(self):
        b = self.browser
        self.fixture({'action': 'load', 'image': IMMOBILISER_OFF}, {'action': 'key', 'enabled': True})
        b.shows('runtime-paused', 'no')
        step, = self.sent_by(lambda: b.el('step-button').click())
        self.assert_body(step, {'action': 'step', 'instructions': 100000})
        self.assertEqual(step['status'], 400)
        b.shows('action-error', 'Pause before single stepping')

    def test_no_undefined_null_or_nan_key_off_or_on(self):
        b = self.browser
        self.fixture({'action': 'load', 'image': IMMOBILISER})
        b.shows('engine-state', 'key off')
        self.assert_no_blank_words()
        self.fixture({'action': 'key', 'enabled': True})
        b.wait(lambda: b.text('counts-bus-cycles') != '' and b.text('trace-rows') != '', 'the engine part shown')
        self.assert_no_blank_words()


class Controls(DashboardCase):
    def test_each_control_sends_its_body_and_shows_the_new_value(self):
        b, server = self.browser, self.server
        step_from = {}

        def to_full(id):
            return lambda: b.el(id).send_keys(Keys.END)

        def choose(id, value):
            return lambda: b.select(id, value)

        def load_companion():
            b.select('image-select', COMPANION)
            b.el('load-button').click()

        def step_2500():
            step_from['cycles'] = int(b.text('counts-bus-cycles'))
            b.type_into('step-count', '2500')
            b.el('step-button').click()

        def tick():
            step_from['cycles'] = int(b.text('counts-bus-cycles'))
            b.el('tick-button').click()

        def stepped():
            cycles = server.state()['counts']['bus_cycles']
            return cycles > step_from['cycles'] and b.text('counts-bus-cycles') == str(cycles)

        def adc_5_700():
            b.select('adc-channel', '5')
            b.type_into('adc-value', '700')
            b.el('adc-button').click()

        key_on = {'action': 'key', 'enabled': True}
        load_immobiliser = {'action': 'load', 'image': IMMOBILISER}
        click = lambda id: (lambda: b.el(id).click())
        # (name, fixture bodies first, UI step, body sent, element and text shown or a condition)
        rows = [
            ('image choice', [], load_companion, {'action': 'load', 'image': COMPANION}, ('bike-selected', COMPANION)),
            ('model, key off', [], choose('model-select', 'da660r'),
             {'action': 'control', 'name': 'model', 'value': 'da660r'}, ('bike-model', 'da660r')),
            ('throttle', [], to_full('throttle-input'), {'action': 'control', 'name': 'throttle', 'value': 100},
             ('bike-throttle', '100')),
            ('gear', [], choose('gear-select', '3'), {'action': 'control', 'name': 'gear', 'value': 3},
             ('bike-gear', '3')),
            ('fault preset', [], choose('fault-select', 'coolant'),
             {'action': 'control', 'name': 'fault', 'value': 'coolant'}, ('bike-fault', 'Coolant disconnected')),
            ('coolant', [], to_full('coolant-input'), {'action': 'control', 'name': 'coolant', 'value': 1023},
             ('bike-coolant', '1023')),
            ('run switch', [{'action': 'control', 'name': 'run', 'value': False}], click('run-switch'), {'action': 'control', 'name': 'run', 'value': True},
             ('bike-run', 'on')),
            ('pause', [key_on], click('pause-button'), {'action': 'pause', 'paused': True}, ('runtime-paused', 'yes')),
            ('step while paused', [], step_2500, {'action': 'step', 'instructions': 2500}, stepped),
            ('tick while paused', [], tick, {'action': 'tick'}, stepped),
            ('adc', [], adc_5_700, {'action': 'adc', 'channel': 5, 'value': 700}, ('adc-5', '700')),
            ('verify', [], click('verify-button'), {'action': 'verify'}, ('action-error-context', 'verify done')),
            ('resume', [], click('resume-button'), {'action': 'pause', 'paused': False}, ('runtime-paused', 'no')),
            ('diagnostics on', [], click('diagnostics-on'), {'action': 'diagnostics', 'enabled': True},
             ('meter-mode', 'hold-menu')),
            ('wrong key', [load_immobiliser], click('wrong-key'), {'action': 'key', 'enabled': True, 'wrong_key': True},
             ('bike-authentication', 'Key rejected')),
            ('key off', [], click('key-off'), {'action': 'key', 'enabled': False}, ('bike-powered', 'no')),
        ]
        for name, bodies, ui, body, shown in rows:
            with self.subTest(name):
                if bodies:
                    self.fixture(*bodies)
                request, = self.sent_by(ui)
                self.assert_body(request, body)
                self.assertEqual(request['status'], 200, b.text('action-error'))
                if callable(shown):
                    b.wait(shown, name)
                else:
                    b.shows(*shown)
                self.assertEqual(b.text('action-error'), '')


    def test_diagnostic_menu_controls(self):
        b = self.browser
        self.fixture({'action': 'load', 'image': IMMOBILISER_OFF})
        click = lambda id: (lambda: b.el(id).click())
        entered, = self.sent_by(click('diagnostics-on'))
        self.assertEqual(entered['status'], 200)
        b.shows('meter-mode', 'diagnostic')  # the ECU's menu after the entry hold
        item = lambda: b.text('meter-diagnostic-id')
        kind = lambda: b.text('meter-diagnostic-kind')
        confirmed = lambda: self.server.state()['bike']['meter']['diagnostic_id']
        rows = [
            ('history', click('diagnostic-61'), {'action': 'diagnostic-item', 'number': 61}, lambda: item() == '61'),
            ('count', click('diagnostic-62'), {'action': 'diagnostic-item', 'number': 62}, lambda: item() == '62'),
            ('clear history', click('clear-history'), {'action': 'clear-history'}, lambda: item() == '62'),
            ('previous', click('diagnostic-previous'), {'action': 'diagnostic-next', 'direction': -1},
             lambda: item() not in ('', '62') and item() == str(confirmed())),
            ('next', click('diagnostic-next'), {'action': 'diagnostic-next', 'direction': 1}, lambda: item() == '62'),
        ]
        # Next until an actuator item, whose test the run switch starts.
        for _ in range(24):
            rows.append(('next to an actuator', click('diagnostic-next'),
                         {'action': 'diagnostic-next', 'direction': 1}, lambda: item() == str(confirmed())))
        rows += [
            ('actuator test on', click('diagnostic-test-on'), {'action': 'diagnostic-test', 'enabled': True},
             lambda: b.text('bike-run') == 'on'),
            ('actuator test off', click('diagnostic-test-off'), {'action': 'diagnostic-test', 'enabled': False},
             lambda: b.text('bike-run') == 'off'),
            ('diagnostics off', click('diagnostics-off'), {'action': 'diagnostics', 'enabled': False},
             lambda: b.text('meter-mode') == 'normal' and b.text('bike-powered') == 'yes'),
        ]
        for name, ui, body, shown in rows:
            if name == 'next to an actuator' and kind() == 'actuator':
                continue
            with self.subTest(name):
                request, = self.sent_by(ui)
                self.assert_body(request, body)
                self.assertEqual(request['status'], 200, b.text('action-error'))
                b.wait(shown, name)
                self.assertEqual(b.text('action-error'), '')
        self.assertEqual(b.text('runtime-error'), '')


class Exports(DashboardCase):
    def test_trace_and_storage_links_while_paused(self):
        b, server = self.browser, self.server
        self.fixture({'action': 'load', 'image': IMMOBILISER_OFF}, {'action': 'key', 'enabled': True})
        b.wait(lambda: len(server.state()['trace']) >= 16, 'trace events recorded')
        pause, = self.sent_by(lambda: b.el('pause-button').click())
        self.assertEqual(pause['status'], 200)
        b.shows('runtime-paused', 'yes')
        state = server.state()
        b.shows('counts-bus-cycles', str(state['counts']['bus_cycles']))

        href = b.el('trace-link').get_property('href')
        self.assertEqual(href, server.origin + '/trace.csv')
        with urllib.request.urlopen(href, timeout=LIMIT) as r:  # a plain GET, no token
            self.assertEqual(r.headers['Content-Type'], 'text/csv')
            csv = r.read().decode()
        self.assertTrue(csv.startswith(CSV_HEADER), csv[:80])
        self.assertNotIn('\r', csv)
        self.assertTrue(csv.endswith('\n'))
        rows = [line.split(',') for line in csv[len(CSV_HEADER):-1].split('\n')]
        number = re.compile(r'^(0|[1-9][0-9]*)$')
        for row in rows:
            self.assertEqual(len(row), 5, row)
            for i in (0, 2, 3, 4):
                self.assertRegex(row[i], number)
        trace = state['trace']
        self.assertGreaterEqual(len(rows), len(trace))
        expected = [[str(e['cycle']), e['kind'], str(e['channel']), str(e['value']), str(e['pc'])] for e in trace]
        self.assertEqual(rows[-len(trace):], expected)

        # The page's newest rows are the same events.
        shown = b.driver.execute_script(
            "return Array.from(document.querySelectorAll('#trace-rows tr'),"
            " (tr) => Array.from(tr.cells, (td) => td.textContent));")
        self.assertEqual([[r[0], r[1], r[2], r[3], int(r[4], 16)] for r in shown],
                         [[e[0], e[1], e[2], e[3], int(e[4])] for e in expected[-len(shown):]])
        self.assertEqual(len(shown), 16)

        href = b.el('storage-link').get_property('href')
        self.assertEqual(href, server.origin + '/storage.bin')
        with urllib.request.urlopen(href, timeout=LIMIT) as r:
            self.assertEqual(r.headers['Content-Type'], 'application/octet-stream')
            self.assertEqual(len(r.read()), 512)


class Restart(DashboardCase):
    def test_page_of_an_earlier_start_is_refused_and_says_so(self):
        b = self.browser
        port, old_token = self.server.port, self.server.token
        self.server.stop()
        b.wait(lambda: b.text('connection-status').startswith('State request failed'), 'the lost connection shown')
        self.__class__.server = Corvala(port)  # a new session on the same port
        self.assertNotEqual(self.server.token, old_token)
        b.shows('connection-status', 'Connected')
        key, = self.sent_by(lambda: b.el('key-on').click())
        self.assertEqual(key['status'], 403)
        b.shows('action-error', 'Invalid local session')
        self.assertFalse(self.server.state()['loaded'])


class WithoutTheBrowser(DashboardCase):
    def test_mcu_runs_on_after_the_browser_quits(self):
        b, server = self.browser, self.server
        key, = self.sent_by(lambda: (b.select('image-select', IMMOBILISER_OFF), b.el('load-button').click()))
        self.assertEqual(key['status'], 200)
        b.shows('bike-selected', IMMOBILISER_OFF)
        key, = self.sent_by(lambda: b.el('key-on').click())
        self.assertEqual(key['status'], 200)
        b.shows('runtime-paused', 'no')
        b.quit()
        first = server.state()['counts']['bus_cycles']
        deadline = time.monotonic() + LIMIT
        while server.state()['counts']['bus_cycles'] <= first:
            self.assertLess(time.monotonic(), deadline, 'the MCU stopped with the browser')
            time.sleep(0.05)  # the next look
        state = server.state()
        self.assertTrue(state['loaded'])
        self.assertFalse(state['runtime']['paused'])


if __name__ == '__main__':
    unittest.main(verbosity=2)
