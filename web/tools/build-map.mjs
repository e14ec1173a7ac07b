// Writes web/world.svg: the country outlines of Natural Earth's 1:110m data
// (through the world-atlas package) in the equirectangular projection,
// x = longitude + 180, y = 90 - latitude, so the page can place a point at
// (lon + 180, 90 - lat) in the same viewBox. Antarctica is left out; the
// picture ends at latitude -60. Coordinates are rounded to 0.1 degree
// and repeated points dropped, which keeps the file small.
//   cd web/tools && npm ci && node build-map.mjs
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { feature } from "topojson-client";

const require = createRequire(import.meta.url);
const topo = JSON.parse(readFileSync(require.resolve("world-atlas/countries-110m.json"), "utf8"));
const countries = feature(topo, topo.objects.countries).features;

const top = 6, bottom = 150; // latitudes 84 and -60

// One ring as a relative SVG path in tenths of a degree. Longitudes are
// unwrapped first so a ring crossing the 180th meridian stays whole; such a
// ring is drawn a second time shifted by 360 degrees, and the viewBox clips
// both copies.
function ring(points) {
  const xs = [], ys = [];
  let prev = null;
  for (const [lon, lat] of points) {
    let x = lon;
    if (prev !== null) while (x - prev > 180) x -= 360;
    if (prev !== null) while (prev - x > 180) x += 360;
    prev = x;
    xs.push(Math.round((x + 180) * 10));
    ys.push(Math.round((90 - lat) * 10));
  }
  const minX = Math.min(...xs), maxX = Math.max(...xs);
  const shifts = [0];
  if (minX < 0) shifts.push(3600);
  if (maxX > 3600) shifts.push(-3600);
  let out = "";
  for (const shift of shifts) {
    let d = "", lx = 0, ly = 0, n = 0;
    for (let i = 0; i < xs.length; i++) {
      const x = xs[i] + shift, y = ys[i];
      if (n > 0 && x === lx && y === ly) continue;
      if (n === 0) d = `M${fmt(x)} ${fmt(y)}l`;
      else d = join(join(d, fmt(x - lx)), fmt(y - ly));
      lx = x; ly = y; n++;
    }
    if (n >= 3) out += d + "z";
  }
  return out;
}

// Appends a number to path text: the lineto command repeats implicitly, and
// a sign or a leading point separates two numbers by itself.
function join(d, num) {
  return d.endsWith("l") || num[0] === "-" || (num[0] === "." && /\.\d*$/.test(d)) ? d + num : d + " " + num;
}

// Tenths of a degree as the shortest decimal text: 15 -> "1.5", -3 -> "-.3".
function fmt(t) {
  const s = (t / 10).toString();
  return s.replace(/^(-?)0\./, "$1.");
}

const paths = [];
for (const c of countries) {
  const g = c.geometry;
  if (!g || c.properties.name === "Antarctica") continue;
  const polys = g.type === "Polygon" ? [g.coordinates] : g.coordinates;
  let d = "";
  for (const poly of polys) for (const r of poly) d += ring(r);
  if (d) paths.push(`<path d="${d}"/>`);
}

const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 ${top} 360 ${bottom - top}">` +
  `<!-- Natural Earth 1:110m countries (public domain), via world-atlas 2.0.2 (ISC) -->` +
  `<g fill="#dfe6ee" stroke="#ffffff" stroke-width="0.2" stroke-linejoin="round">\n` +
  paths.join("\n") + `\n</g></svg>\n`;
writeFileSync(new URL("../world.svg", import.meta.url), svg);
console.log(`world.svg: ${countries.length} countries, ${svg.length} bytes`);
