// Writes MemoCategories.pdb with palm-pdb, an independent writer of Palm
// databases, so that the category table is checked against a category area
// that this project did not produce.
//
//   npm install palm-pdb && node make_memo_categories.js
const fs = require('fs');
const path = require('path');
const { MemoDatabase, MemoRecord, Category } = require('palm-pdb');

const db = new MemoDatabase();
db.header.name = 'MemoCategories';
const labels = [
  ['Unfiled', 0, false],
  ['Business', 1, false],
  ['Personal', 2, true],
  ['', 0, false],
  ['', 0, false],
  ['Fifteen chars!!', 130, true],
];
const categories = [];
for (let i = 0; i < 16; ++i) {
  const [label, uniqId, isRenamed] = labels[i] || ['', 0, false];
  categories.push(Category.with({ label, uniqId, isRenamed }));
}
db.appInfo.categories = categories;
db.appInfo.lastUniqId = 130;
const memo = new MemoRecord();
memo.value = 'A memo';
db.records.push(memo);
fs.writeFileSync(path.join(__dirname, 'MemoCategories.pdb'), db.serialize());
