// What the interop tests agree on with the C++ side
// (host/handheld/palm_pdb_interop_test.cpp): the database palm-pdb writes
// for the virtual handheld to read, and the one the virtual handheld writes
// for palm-pdb to read. Keep both sides in step.
'use strict';

let pdb;
try {
  pdb = require('palm-pdb');
} catch (e) {
  console.error('palm-pdb is not installed: run "npm ci" in ' + __dirname);
  process.exit(2);
}

const PDB_EPOCH_MS = Date.UTC(1904, 0, 1);
// A Palm date (seconds since 1904) as palm-pdb's timestamp value.
function palmDate(seconds) {
  return new Date(PDB_EPOCH_MS + seconds * 1000);
}

// The database palm-pdb writes.
const INPUT = {
  name: 'Interop Cards',
  type: 'DATA',
  creator: 'VvEd',
  backup: true,
  appInfoDirty: true,   // database attributes 0x000C
  version: 3,
  created: 3786825600,  // Palm dates
  modified: 3786912000,
  backedUp: 3786998400,
  modificationNumber: 7,
  uniqueIdSeed: 0x1000,
  categories: [
    {label: 'Unfiled', uniqId: 0},
    {label: 'Verbs', uniqId: 17},
    {label: 'Nouns', uniqId: 18},
  ],
  lastUniqId: 18,
  appInfoExtra: Buffer.from([0xCA, 0xFE, 0x00, 0x01]),
  sortInfo: Buffer.from('sort'),
  records: [
    {id: 0x000101, category: 1, dirty: true, data: 'alpha'},
    {id: 0x000102, category: 15, secret: true, data: 'bravo bravo'},
    {id: 0x000103, deleted: true, archive: true, data: 'charlie'},
    {id: 0xABCDEF, category: 0, data: ''},
    {id: 0x000105, deleted: true, dirty: true, data: 'delta'},
    {id: 0x000106, category: 2, dirty: true, secret: true, data: 'echo'},
  ],
};

// The database the virtual handheld writes (see WriteOutput in the test).
const OUTPUT = {
  name: 'Written By Handheld',
  type: 'Vcab',
  creator: 'VvEd',
  attributes: 0x0008,
  version: 2,
  created: 3786825600,
  modified: 3786912000,
  backedUp: 0,
  modificationNumber: 42,
  uniqueIdSeed: 0x2000,
  categories: [
    {label: 'Unfiled', uniqId: 0},
    {label: 'Ideas', uniqId: 5},
  ],
  lastUniqId: 5,
  appInfoExtra: Buffer.from('tail'),
  records: [
    {id: 0x000201, category: 1, dirty: true, data: 'one'},
    {id: 0x000202, category: 14, secret: true, data: 'two two'},
    {id: 0x000203, deleted: true, archive: true, data: 'three'},
    {id: 0x000204, category: 0, data: ''},
  ],
};

module.exports = {pdb, palmDate, INPUT, OUTPUT, PDB_EPOCH_MS};
