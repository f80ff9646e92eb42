// Writes a record database without an application-information block, as
// programs that create databases without one (palm-pdb among them) do:
//   node write_no_app_info.js <file.pdb> <name> <creator> <type>
'use strict';
const fs = require('fs');
const path = require('path');
const {pdb, palmDate} = require('./interop_common');

const [out, name, creator, type] = process.argv.slice(2);
if (!out || !name || !creator || !type) {
  console.error('usage: node write_no_app_info.js <file.pdb> <name> <creator> <type>');
  process.exit(2);
}

const db = new pdb.RawPdbDatabase();
db.header.name = name;
db.header.type = type;
db.header.creator = creator;
db.header.version = 1;
db.header.creationDate.value = palmDate(3786825600);
db.header.modificationDate.value = palmDate(3786912000);
db.header.uniqueIdSeed = 0x3000;
// No appInfo and no sortInfo: palm-pdb then writes offset 0 for both.
const records = [
  {id: 0x002001, dirty: true, data: 'first card'},
  {id: 0x002002, dirty: false, data: 'second card'},
  {id: 0x002003, dirty: true, data: 'third card'},
];
for (const r of records) {
  const record = new pdb.RawPdbRecord();
  record.entry.uniqueId = r.id;
  record.entry.attributes.dirty = r.dirty;
  record.data = Buffer.from(r.data);
  db.records.push(record);
}

fs.mkdirSync(path.dirname(out), {recursive: true});
fs.writeFileSync(out, db.serialize());
console.log('wrote ' + out);
