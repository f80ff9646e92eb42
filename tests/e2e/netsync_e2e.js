// End-to-end over the network: the same HotSyncs run over a folder and over
// the network against the handheld simulator (the host listening, the
// simulator connecting) leave byte-identical desktop and handheld files.
// A connection that drops after any packet of a whole HotSync, stalls past
// the time-out, or brings a malformed or oversized packet fails the
// HotSync: every desktop and handheld file stays as it was or becomes what
// the whole HotSync makes of it, the last HotSync is not recorded, and the
// listening host takes the next handheld.
//
// Environment: VV_SOURCE_DIR, VV_BINARY_DIR (set by CTest). Native build
// only: on Windows the HotSync Manager listens.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {spawn} = require('node:child_process');
const h = require('./e2e_helpers');

process.env.TZ = 'CET-1';

const USER = 'Ada Lovelace';
const CARDS = [
  {category: 1, front: 'der Hund', back: 'the dog', value: 3},
  {category: 1, front: 'die Katze', back: 'the cat', value: 2},
  {category: 2, front: 'das Brot', back: 'the bread', value: 5},
  {category: 3, front: 'gehen', back: 'to go\nto walk', value: 0},
];
const GRAMMAR = [{category: 0, front: 'der, die, das', back: 'the', value: 1}];
const BASE = 1798000000;

// A home with the conduit, a handheld, a card file and a marked record
// file, all alike in every environment made by this.
function setUp(t) {
  const env = h.makeEnvironment(t);
  env.env.HOTSYNC_NOW = String(BASE);
  h.ok(env.hotsync(['users', 'add', USER]));
  env.userDir = env.userDirectory(USER);
  h.ok(env.setupkit(['install', env.configFile]));
  // One desktop ID for every environment, so that their handhelds record
  // the same last HotSync.
  fs.writeFileSync(path.join(env.home, 'hotsync.ini'), '[Desktop]\nID=31337\n');
  env.handheld = path.join(env.root, 'handheld');
  h.ok(env.hotsync(['handheld', 'init', env.handheld, '--user', USER]));
  h.writeVocabPdb(path.join(env.handheld, 'Vocab.pdb'), CARDS, h.localDate(2026, 12, 1, 9, 30));
  h.writeVocabPdb(path.join(env.handheld, 'Grammar.pdb'), GRAMMAR,
                  h.localDate(2026, 12, 2, 8, 0), 'Grammar');
  const desktopCards = CARDS.map((c) => ({...c}));
  desktopCards[1].back = 'the cat\nthe tomcat';
  env.cardFile = path.join(env.root, 'Dudozod', 'Vocab.kkt');
  fs.mkdirSync(path.dirname(env.cardFile), {recursive: true});
  h.writeCardFile(env.cardFile, desktopCards);
  h.setMtime(env.cardFile, Date.UTC(2026, 11, 10, 12, 0) / 1000);
  env.setCardFile(env.cardFile);
  h.writeMarkedRecordFile(path.join(env.userDir, 'Phrases.dat'), [
    {category: 0, front: 'Guten Morgen!', back: 'Good morning!', value: 1},
  ]);
  return env;
}

// The files a HotSync may change, by their path below the environment.
function files(env) {
  const out = {};
  const snap = h.snapshot([env.handheld, env.userDir, path.dirname(env.cardFile)]);
  for (const [p, sum] of Object.entries(snap)) {
    if (/\.(pdb|prc|dat|kkt|bak|BAK|ARC|ini)$/.test(p)) out[path.relative(env.root, p)] = sum;
  }
  return out;
}

function program() {
  return path.join(h.BINARY_DIR, 'bin', 'hotsync');
}

// Starts "hotsync ARGS" listening on a port of the system's choice; resolves
// with the port and a promise of the program's end.
function listen(env, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(program(), args, {cwd: env.root, env: env.env});
    let stdout = '';
    let stderr = '';
    const ended = new Promise((done) => {
      child.on('close', (status) => done({status, stdout, stderr}));
    });
    child.stdout.on('data', (d) => {
      stdout += d.toString('latin1');
      const m = /Listening for a network HotSync on 127\.0\.0\.1:(\d+)/.exec(stdout);
      if (m) resolve({port: Number(m[1]), child, ended});
    });
    child.stderr.on('data', (d) => { stderr += d.toString('latin1'); });
    child.on('error', reject);
    child.on('close', () => reject(new Error('no listening line:\n' + stdout + stderr)));
  });
}

function simulate(env, port, extra) {
  return new Promise((resolve) => {
    const child = spawn(program(), ['handheld', 'serve', env.handheld, '--connect',
                                    '127.0.0.1:' + port, ...(extra || [])],
                        {cwd: env.root, env: env.env});
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d.toString('latin1'); });
    child.stderr.on('data', (d) => { stderr += d.toString('latin1'); });
    child.on('close', (status) => resolve({status, stdout, stderr}));
  });
}

async function networkSync(env, hostArgs, simulatorArgs) {
  const host = await listen(env, ['sync', '--listen', '127.0.0.1:0', '--no-progress',
                                  ...(hostArgs || [])]);
  const handheld = await simulate(env, host.port, simulatorArgs);
  return {host: await host.ended, handheld};
}

// Everything below the environment, to put back between runs.
function saveTree(root) {
  const out = [];
  const walk = (d) => {
    for (const name of fs.readdirSync(d)) {
      const p = path.join(d, name);
      const st = fs.statSync(p);
      if (st.isDirectory()) walk(p);
      else out.push({p, data: fs.readFileSync(p), mtime: st.mtimeMs / 1000});
    }
  };
  walk(root);
  return out;
}

function restoreTree(root, saved) {
  for (const name of fs.readdirSync(root)) {
    if (name !== 'home' && name !== 'download') fs.rmSync(path.join(root, name), {recursive: true});
  }
  fs.rmSync(path.join(root, 'home'), {recursive: true, force: true});
  for (const f of saved) {
    fs.mkdirSync(path.dirname(f.p), {recursive: true});
    fs.writeFileSync(f.p, f.data);
    fs.utimesSync(f.p, f.mtime, f.mtime);
  }
}

const STEPS = [
  {name: 'the first HotSync', at: 0, change: null},
  {name: 'a card changed on the handheld', at: 2000, change: (env) => {
    const file = path.join(env.handheld, 'Vocab.pdb');
    const cards = h.readVocabPdb(file);
    cards[3].back = 'to go\nto walk\nto leave';
    h.writeVocabPdb(file, cards, h.localOf(BASE + 1500));
  }},
  {name: 'a card changed in the card file', at: 3000, change: (env) => {
    const cards = h.readCardFile(env.cardFile);
    cards[0].front = 'der Hund (m)';
    h.writeCardFile(env.cardFile, cards);
    h.setMtime(env.cardFile, BASE + 2500);
  }},
];

test('a HotSync over the network leaves the files a folder HotSync leaves', async (t) => {
  const folder = setUp(t);
  const network = setUp(t);
  for (const step of STEPS) {
    await t.test(step.name, async () => {
      for (const env of [folder, network]) {
        env.env.HOTSYNC_NOW = String(BASE + step.at);
        if (step.change) step.change(env);
      }
      const before = files(network);
      h.ok(folder.hotsync(['sync', '--handheld', folder.handheld, '--no-progress']));
      const run = await networkSync(network);
      assert.equal(run.host.status, 0, run.host.stdout + run.host.stderr);
      assert.equal(run.handheld.status, 0, run.handheld.stdout + run.handheld.stderr);
      assert.match(run.host.stdout, /Handheld of Ada Lovelace \(user ID \d+\), Palm OS 3\.5/);
      assert.match(run.handheld.stdout, /The handheld's HotSync log:\n[^]*HotSync completed/);
      assert.deepEqual(files(network), files(folder));
      assert.notDeepEqual(files(network), before);
    });
  }
});

test('a handheld that is no user of this desktop is refused, unless it is to be one', async (t) => {
  const env = setUp(t);
  const stranger = path.join(env.root, 'stranger');
  h.ok(env.hotsync(['handheld', 'init', stranger, '--user', 'Bob']));
  h.writeVocabPdb(path.join(stranger, 'Vocab.pdb'), CARDS, h.localDate(2026, 12, 1, 9, 30));
  env.handheld = stranger;
  const before = files(env);
  const refused = await networkSync(env);
  assert.equal(refused.host.status, 2);
  assert.match(refused.host.stderr, /"Bob" is not a HotSync user of this desktop/);
  assert.notEqual(refused.handheld.status, 0, 'the handheld hears of the failure');
  assert.deepEqual(files(env), before);
  const added = await networkSync(env, ['--new-user']);
  assert.equal(added.host.status, 0, added.host.stdout + added.host.stderr);
  assert.match(added.host.stdout, /Added HotSync user Bob/);
});

test('a connection that fails at any point fails the HotSync and keeps every file whole',
     async (t) => {
  const env = setUp(t);
  const saved = saveTree(env.root);
  const old = files(env);
  const whole = await networkSync(env);
  assert.equal(whole.host.status, 0, whole.host.stdout + whole.host.stderr);
  const made = files(env);
  const packets = Number(/after (\d+) packets/.exec(whole.handheld.stdout)[1]);
  assert.ok(packets > 20, 'a HotSync of ' + packets + ' packets');

  const check = (run, label) => {
    assert.notEqual(run.host.status, 0, label + ': ' + run.host.stdout);
    assert.notEqual(run.handheld.status, 0, label);
    const now = files(env);
    for (const [p, sum] of Object.entries(now)) {
      // The conduit's own bookkeeping (the times it decided, the mark of a
      // copy under way) passes through states of its own, each written whole.
      if (path.basename(p) === 'VavavadEdadure.ini') continue;
      assert.ok(sum === old[p] || sum === made[p], label + ': ' + p + ' is neither old nor new');
    }
    const ini = path.join('handheld', 'handheld.ini');
    if (now[ini] !== old[ini]) {
      // Recorded only once every conduit and the installs succeeded.
      assert.match(run.host.stdout, /HotSync completed$/m, label);
    }
  };
  for (let k = 1; k <= packets; ++k) {
    restoreTree(env.root, saved);
    const run = await networkSync(env, ['--timeout', '5'], ['--drop-after', String(k)]);
    check(run, 'drop at packet ' + k);
  }
  for (const fault of ['stall', 'malformed', 'oversized']) {
    restoreTree(env.root, saved);
    const run = await networkSync(env, ['--timeout', '1'],
                                  ['--drop-after', String(Math.floor(packets / 2)), '--fault', fault]);
    check(run, fault);
    assert.match(run.host.stdout + run.host.stderr,
                 {stall: /did not answer in time/, malformed: /a malformed packet/,
                  oversized: /an oversized packet/}[fault]);
  }

  // The serving host takes the next handheld after a failed one.
  restoreTree(env.root, saved);
  const server = await listen(env, ['serve', '--listen', '127.0.0.1:0', '--no-progress']);
  const failed = await simulate(env, server.port, ['--drop-after', '12']);
  assert.notEqual(failed.status, 0);
  const next = await simulate(env, server.port);
  assert.equal(next.status, 0, next.stdout + next.stderr);
  server.child.kill();
  await server.ended;
  assert.deepEqual(files(env), made);
});

test('Ctrl+C during a network HotSync ends it at a safe point and stops the serving',
     async (t) => {
  const env = setUp(t);
  const old = files(env);
  const server = await listen(env, ['serve', '--listen', '127.0.0.1:0', '--no-progress',
                                    '--timeout', '2']);
  // The handheld stops answering half way; the request comes meanwhile.
  const handheld = simulate(env, server.port, ['--drop-after', '15', '--fault', 'stall']);
  await new Promise((resolve) => {
    server.child.stdout.on('data', (d) => {
      if (/Handheld of /.test(d.toString('latin1'))) resolve();
    });
  });
  server.child.kill('SIGINT');
  const ended = await server.ended;
  await handheld;
  // Told as a shell tells Ctrl+C, not killed by it; no next handheld awaited.
  assert.equal(ended.status, 130, ended.stdout + ended.stderr);
  assert.match(ended.stdout, /HotSync interrupted/);
  assert.doesNotMatch(ended.stdout, /Waiting for the next handheld/);
  const now = files(env);
  for (const [p, sum] of Object.entries(now)) {
    if (path.basename(p) === 'VavavadEdadure.ini') continue;
    assert.equal(sum, old[p], p + ' changed');
  }
});
