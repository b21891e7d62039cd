// Reads objects of a ROOT file with jsroot and prints them line by line:
//   A <path>                  an array (TObjArray, TList) inside a folder
//   L <path>|<text>           a TObjString inside a folder or array
//   M <object>.<member>=<v>   a member of any other object (arrays joined
//                             by ','; an embedded TObjString by its text)
// Usage: node jsroot_dump.mjs <jsroot module dir> <file.root> <key> ...
const [jsrootDir, path, ...keys] = process.argv.slice(2);
const { openFile } = await import(`${jsrootDir}/modules/main.mjs`);

const out = [];
function value(v) {
  if (v === null || v === undefined) return 'null';
  if (typeof v === 'object' && v._typename === 'TObjString') return v.fString;
  if (Array.isArray(v) || ArrayBuffer.isView(v)) return Array.from(v).map(value).join(',');
  if (typeof v === 'object') return JSON.stringify(v);
  return String(v);
}
function walk(o, prefix) {
  if (!o) return;
  if (o._typename === 'TObjString') { out.push(`L ${prefix}|${o.fString}`); return; }
  if (o._typename === 'TFolder') { (o.fFolders?.arr ?? []).forEach(x => walk(x, `${prefix}/${x.fName ?? x.name ?? ''}`)); return; }
  if (o.arr) {
    out.push(`A ${prefix}`);
    o.arr.forEach(x => walk(x, x && (x._typename === 'TObjArray' || x._typename === 'TList') ? `${prefix}/${x.name}` : prefix));
    return;
  }
  for (const [k, v] of Object.entries(o))
    if (k !== '_typename') out.push(`M ${prefix}.${k}=${value(v)}`);
  out.push(`T ${prefix}=${o._typename}`);
}
const f = await openFile(path);
for (const k of keys) walk(await f.readObject(k), k);
console.log(out.join('\n'));
