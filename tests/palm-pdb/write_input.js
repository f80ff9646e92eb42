// Writes the database that the virtual handheld's interop test reads:
//   node write_input.js <file.pdb>
'use strict';
const fs = require('fs');
const path = require('path');
const {SBuffer} = require('serio');
const {pdb, palmDate, INPUT} = require('./interop_common');

const out = process.argv[2];
if (!out) {
  console.error('usage: node write_input.js <file.pdb>');
  process.exit(2);
}

const db = new pdb.RawPdbDatabase();
db.header.name = INPUT.name;
db.header.type = INPUT.type;
db.header.creator = INPUT.creator;
db.header.attributes.backup = INPUT.backup;
db.header.attributes.appInfoDirty = INPUT.appInfoDirty;
db.header.version = INPUT.version;
db.header.creationDate.value = palmDate(INPUT.created);
db.header.modificationDate.value = palmDate(INPUT.modified);
db.header.lastBackupDate.value = palmDate(INPUT.backedUp);
db.header.modificationNumber = INPUT.modificationNumber;
db.header.uniqueIdSeed = INPUT.uniqueIdSeed;

const appInfo = new pdb.AppInfoType();
INPUT.categories.forEach((c, i) => {
  appInfo.categories[i] = pdb.Category.with({
    label: c.label, uniqId: c.uniqId, isRenamed: i > 0});
});
appInfo.lastUniqId = INPUT.lastUniqId;
db.appInfo = SBuffer.of(
    Buffer.concat([appInfo.serialize(), INPUT.appInfoExtra]));
db.sortInfo = SBuffer.of(INPUT.sortInfo);

for (const r of INPUT.records) {
  const record = new pdb.RawPdbRecord();
  record.entry.uniqueId = r.id;
  const a = record.entry.attributes;
  a.delete = !!r.deleted;
  a.dirty = !!r.dirty;
  a.secret = !!r.secret;
  if (r.deleted) {
    a.archive = !!r.archive;
  } else {
    a.category = r.category;
  }
  record.data = Buffer.from(r.data);
  db.records.push(record);
}

fs.mkdirSync(path.dirname(out), {recursive: true});
fs.writeFileSync(out, db.serialize());
console.log('wrote ' + out);
