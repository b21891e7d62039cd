// Reads ROOT files with jsroot (an independent reader) and prints, per file,
// the key listing of every directory and each readable object in the JSON
// form of xelo_rootdump, for the rootio tests to compare against.
//   node summary.mjs FILE [NAME...]   (no names: every object jsroot reads)
import { openFile } from 'jsroot';

const skipClasses = new Set(['TTree', 'TNtuple', 'TBasket', 'TDirectory', 'TDirectoryFile', 'string']);
const arr = (a) => (a ? Array.from(a, (x) => (typeof x === 'bigint' ? Number(x) : x)) : []);

function axis(a) {
  const out = { nbins: a.fNbins, xmin: a.fXmin, xmax: a.fXmax, xbins: arr(a.fXbins) };
  if (a.fLabels && a.fLabels.arr)
    out.labels = a.fLabels.arr.map((s) => ({ bin: s.fUniqueID, label: s.fString }));
  return out;
}

function collection(o) {
  return { _typename: o._typename, name: o.name ?? '', items: (o.arr ?? []).map((x) => (x ? summary(x) : null)) };
}

function value(v) {
  if (v === null || v === undefined) return null;
  if (typeof v === 'bigint') return Number(v);
  if (typeof v === 'number' || typeof v === 'string' || typeof v === 'boolean') return v;
  if (ArrayBuffer.isView(v)) return arr(v);
  if (Array.isArray(v)) return v.map(value);
  if (typeof v === 'object') return summary(v);
  return null;
}

export function summary(o) {
  const t = o._typename ?? '';
  if (/^TH[12][FDI]$/.test(t)) {
    const s = { _typename: t, name: o.fName, title: o.fTitle, entries: o.fEntries, tsumw: o.fTsumw,
      tsumw2: o.fTsumw2, tsumwx: o.fTsumwx, tsumwx2: o.fTsumwx2, xaxis: axis(o.fXaxis) };
    if (t.startsWith('TH2')) s.yaxis = axis(o.fYaxis);
    s.contents = arr(o.fArray);
    s.sumw2 = arr(o.fSumw2);
    return s;
  }
  if (t === 'TGraph' || t === 'TGraphErrors') {
    const s = { _typename: t, name: o.fName, title: o.fTitle, x: arr(o.fX), y: arr(o.fY) };
    if (t === 'TGraphErrors') { s.ex = arr(o.fEX); s.ey = arr(o.fEY); }
    return s;
  }
  if (t === 'TAxis') return axis(o);
  if (t === 'TObjString') return { _typename: t, string: o.fString };
  if (t === 'TList' || t === 'THashList' || t === 'TObjArray') return collection(o);
  if (t === 'TFolder')
    return { _typename: t, name: o.fName, title: o.fTitle, folders: o.fFolders ? collection(o.fFolders) : null };
  if (t === 'TDatime') return { _typename: t, datime: o.fDatime };
  if (t === 'TNamed') return { _typename: t, name: o.fName, title: o.fTitle };
  // Any other class: its members (bases merged), TObject's own left out.
  const s = { _typename: t };
  for (const [k, v] of Object.entries(o)) {
    if (k === '_typename' || k === 'fUniqueID' || k === 'fBits' || typeof v === 'function') continue;
    s[k] = value(v);
  }
  return s;
}

async function walk(file, dir, path, keys, objects, only) {
  for (const k of dir.fKeys) {
    if (k.fName === 'StreamerInfo' && !path) continue;
    const full = path ? `${path}/${k.fName}` : k.fName;
    keys.push(`${full};${k.fCycle} ${k.fClassName}`);
    if (k.fClassName === 'TDirectory' || k.fClassName === 'TDirectoryFile') {
      await walk(file, await file.readDirectory(full), full, keys, objects, only);
      continue;
    }
    const id = `${full};${k.fCycle}`;
    if (only.length ? !only.includes(id) : skipClasses.has(k.fClassName)) continue;
    try {
      objects[id] = summary(await file.readObject(id));
    } catch (e) {
      if (only.length) throw e;
    }
  }
}

const [path, ...only] = process.argv.slice(2);
const f = await openFile(path);
const keys = [], objects = {};
await walk(f, f, '', keys, objects, only);
const infos = (f.fStreamerInfos?.arr ?? []).filter((si) => si._typename === 'TStreamerInfo').map((si) => `${si.fName} v${si.fClassVersion} ${si.fCheckSum >>> 0}`);
console.log(JSON.stringify({ keys, infos, objects }, (k, v) => (typeof v === 'bigint' ? Number(v) : v)));
