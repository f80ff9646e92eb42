// The two builds leave the same data files: runs demo_files.js with the
// native build (VV_NATIVE_BINARY_DIR) and with the Windows build
// (VV_BINARY_DIR) and compares every data file byte for byte.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {spawnSync} = require('node:child_process');

test('native and Windows builds leave byte-identical data files', () => {
  const native = process.env.VV_NATIVE_BINARY_DIR;
  assert.ok(native && fs.existsSync(native), 'VV_NATIVE_BINARY_DIR names the native build');
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'hotsync-cross-'));
  try {
    const runs = {native: {VV_BINARY_DIR: native, VV_WINDOWS: '0'},
                  windows: {VV_BINARY_DIR: process.env.VV_BINARY_DIR, VV_WINDOWS: '1'}};
    // One clock for both runs, a few days ahead of the real one.
    const day = 86400;
    const t1 = String((Math.floor(Date.now() / 1000 / day) + 5) * day + 36000);
    const sums = {};
    for (const [name, vars] of Object.entries(runs)) {
      const out = path.join(root, name);
      const r = spawnSync(process.execPath, [path.join(__dirname, 'demo_files.js'), out],
                          {env: {...process.env, ...vars, VV_DEMO_T1: t1}, encoding: 'latin1'});
      assert.equal(r.status, 0, name + ' build:\n' + r.stdout + r.stderr);
      sums[name] = fs.readFileSync(path.join(out, 'files.sha256'), 'latin1');
    }
    const list = (text) => text.trim().split('\n').map((l) => l.split('  ')[1]);
    assert.deepEqual(list(sums.windows), list(sums.native), 'the same files');
    for (const file of list(sums.native)) {
      const a = fs.readFileSync(path.join(root, 'native', file));
      const b = fs.readFileSync(path.join(root, 'windows', file));
      assert.ok(a.equals(b), file + ' differs between the builds');
    }
    for (const kind of ['.kkt', '.kkt.bak', '.BAK', '.ARC', '.dat', '.pdb']) {
      assert.ok(list(sums.native).some((f) => f.endsWith(kind)), 'a ' + kind + ' file');
    }
  } finally {
    if (!process.env.VV_KEEP_E2E) fs.rmSync(root, {recursive: true, force: true});
  }
});
