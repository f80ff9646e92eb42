// Reads the database the virtual handheld wrote and checks every field:
//   node check_output.js [--from-sync] <file.pdb>
// --from-sync: the database was made through the sync library's entries,
// which set the dates, the modification number and the ID seed themselves.
// Exits 0 when everything matches, 1 with the differences otherwise.
'use strict';
const fs = require('fs');
const {pdb, PDB_EPOCH_MS, OUTPUT} = require('./interop_common');

const args = process.argv.slice(2);
const fromSync = args[0] === '--from-sync';
const file = fromSync ? args[1] : args[0];
if (!file) {
  console.error('usage: node check_output.js [--from-sync] <file.pdb>');
  process.exit(2);
}
if (!fs.existsSync(file)) {
  console.error('missing ' + file + ': the C++ interop test did not write it');
  process.exit(1);
}

const problems = [];
function expect(what, got, want) {
  if (got !== want) problems.push(`${what}: got ${got}, want ${want}`);
}
function palmSeconds(timestamp) {
  return Math.round((timestamp.value.getTime() - PDB_EPOCH_MS) / 1000);
}

const db = pdb.RawPdbDatabase.from(fs.readFileSync(file));
const h = db.header;
expect('name', h.name, fromSync ? 'Written By Sync' : OUTPUT.name);
expect('type', h.type, OUTPUT.type);
expect('creator', h.creator, OUTPUT.creator);
expect('attributes', h.attributes.value, OUTPUT.attributes);
expect('version', h.version, OUTPUT.version);
if (fromSync) {
  // Dates of the handheld's clock, after 2000; one close, one change.
  if (!(palmSeconds(h.creationDate) > 3029529600)) {
    problems.push('creation date ' + palmSeconds(h.creationDate));
  }
  expect('modification number', h.modificationNumber, 1);
  expect('backup date', palmSeconds(h.lastBackupDate), 0);
} else {
  expect('creation date', palmSeconds(h.creationDate), OUTPUT.created);
  expect('modification date', palmSeconds(h.modificationDate), OUTPUT.modified);
  expect('backup date', palmSeconds(h.lastBackupDate), OUTPUT.backedUp);
  expect('modification number', h.modificationNumber, OUTPUT.modificationNumber);
  expect('unique ID seed', h.uniqueIdSeed, OUTPUT.uniqueIdSeed);
}
expect('sort block', db.sortInfo, null);

if (!db.appInfo) {
  problems.push('no application block');
} else {
  const block = db.appInfo.value;
  const appInfo = pdb.AppInfoType.from(block);
  OUTPUT.categories.forEach((c, i) => {
    expect(`category ${i} label`, appInfo.categories[i].label, c.label);
    expect(`category ${i} ID`, appInfo.categories[i].uniqId, c.uniqId);
  });
  expect('category count', appInfo.categories.length, OUTPUT.categories.length);
  expect('last unique category ID', appInfo.lastUniqId, OUTPUT.lastUniqId);
  expect('block data after the categories',
         block.subarray(276).toString('hex'),
         OUTPUT.appInfoExtra.toString('hex'));
}

expect('record count', db.records.length, OUTPUT.records.length);
OUTPUT.records.forEach((want, i) => {
  const got = db.records[i];
  if (!got) return;
  const a = got.entry.attributes;
  const tag = `record ${i}`;
  expect(`${tag} ID`, got.entry.uniqueId, want.id);
  expect(`${tag} deleted`, a.delete, !!want.deleted);
  expect(`${tag} dirty`, a.dirty, !!want.dirty);
  expect(`${tag} secret`, a.secret, !!want.secret);
  expect(`${tag} busy`, a.busy, false);
  expect(`${tag} archive`, a.archive, !!want.archive);
  if (!want.deleted) expect(`${tag} category`, a.category, want.category);
  expect(`${tag} data`, got.data.toString('latin1'), want.data);
});

if (problems.length > 0) {
  console.error(problems.join('\n'));
  process.exit(1);
}
console.log('palm-pdb read ' + file + ': every field as written');
