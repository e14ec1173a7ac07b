// Opens web/index.html from disk in the system's headless Chromium, points it
// at the real service on a loopback port, and uses it as a person would:
// pastes a news text, runs the analysis, looks at the highlights and the map,
// drops an HTML file, and compares two texts. A screenshot of the analysis is
// written to the directory given as the second argument.
//   node page.test.mjs path/to/lexora OUTDIR
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { after, before, test } from "node:test";
import { chromium } from "playwright-core";
import { startService } from "../openapi/service.mjs";

const [binary, outDir = "."] = process.argv.slice(2);
if (!binary) throw new Error("usage: node page.test.mjs path/to/lexora [OUTDIR]");
const PAGE = pathToFileURL(path.join(path.dirname(fileURLToPath(import.meta.url)), "../../web/index.html")).href;
const BROWSER = process.env.LEXORA_CHROMIUM ||
  ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find((p) => existsSync(p));

const TITLE = "Путин обсудил с Макроном поставки газа";
const NEWS = "Президент России Владимир Путин провёл телефонный разговор с президентом Франции " +
  "Эммануэлем Макроном. Стороны обсудили поставки газа в Европу. По словам пресс-секретаря " +
  "Кремля Дмитрия Пескова, разговор был деловым. Ранее глава «Газпрома» Алексей Миллер заявил, " +
  "что компания готова увеличить поставки через Германию. Встреча министров иностранных дел " +
  "пройдёт в Женеве на следующей неделе, а затем в Берлине.";

let service, browser, page;
const pageErrors = [];

before(async () => {
  assert.ok(BROWSER, "Chromium not found: bash scripts/deps.sh installs it (or set LEXORA_CHROMIUM)");
  [service, browser] = await Promise.all([
    startService(binary),
    chromium.launch({ executablePath: BROWSER, args: ["--no-sandbox", "--disable-gpu"] }),
  ]);
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") pageErrors.push(m.text()); });
  await page.goto(PAGE);
  await page.fill("#service", service.base);
  await page.dispatchEvent("#service", "change");
  await page.waitForSelector("#service-state.up");
  // The page first tried its default address, where nothing listens.
  pageErrors.length = 0;
});

after(async () => {
  await browser?.close();
  await service?.stop();
});

// Runs the analysis from the page and returns the service's own answer.
async function analyse() {
  const [response] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith("/lexora/api/v1/analyse") && r.request().method() === "POST"),
    page.click("#analyse"),
  ]);
  const answer = await response.json();
  await page.waitForSelector("#results:not([hidden])");
  await page.waitForFunction(() => !document.getElementById("analyse").disabled);
  assert.equal(await page.textContent("#analyse-error"), "");
  return answer.data;
}

test("a pasted news text is analysed, highlighted and mapped", async () => {
  await page.fill("#title", TITLE);
  await page.fill("#content", NEWS);
  const data = await analyse();

  // The text names people, an organisation, countries and places; each kind
  // the service found is highlighted in its own colour, every name at least once.
  const marks = await page.$$eval("#doc mark", (ms) => ms.map((m) => ({ cls: m.className, name: m.dataset.name, text: m.textContent })));
  const kinds = [["people", "person"], ["brand", "org"], ["countries", "country"], ["geo", "place"]];
  for (const [key, cls] of kinds) {
    const names = data[key].map((x) => (typeof x === "string" ? x : x.name));
    assert.ok(names.length > 0, `the service found no ${key} in the news text`);
    for (const name of names) {
      assert.ok(marks.some((m) => m.cls === cls && m.name === name), `"${name}" (${key}) is not highlighted as ${cls}`);
    }
  }
  assert.ok(marks.some((m) => m.cls === "person" && /^Путин/.test(m.text)), "Путин is highlighted as a person");
  const colours = await page.$$eval("#doc mark", (ms) => new Set(ms.map((m) => getComputedStyle(m).backgroundColor)).size);
  assert.ok(colours >= 4, `only ${colours} highlight colours`);

  // One point per place with coordinates, at (long + 180, 90 - lat).
  const points = await page.$$eval("#map-points g.point", (gs) => gs.map((g) => ({
    name: g.dataset.name, cx: Number(g.querySelector("circle").getAttribute("cx")),
    cy: Number(g.querySelector("circle").getAttribute("cy")) })));
  const placed = data.geo.filter((p) => p.coords);
  assert.ok(placed.length > 0, "no place with coordinates");
  assert.deepEqual(points.map((p) => p.name), placed.map((p) => p.name));
  for (const [i, p] of placed.entries()) {
    assert.ok(Math.abs(points[i].cx - (p.coords.long + 180)) < 1e-6 && Math.abs(points[i].cy - (90 - p.coords.lat)) < 1e-6,
      `${p.name} drawn at ${points[i].cx},${points[i].cy}`);
  }
  assert.ok(await page.$eval("#map-view image", (image) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img.naturalWidth > 0);
    img.onerror = () => resolve(false);
    img.src = image.href.baseVal;
  })), "the world outline loads");

  // Categories as bars, the figures in the summary.
  assert.equal(await page.$$eval("#categories .bar", (b) => b.length), data.categories.length);
  assert.equal(await page.textContent("#r-language"), data.language);
  assert.equal(await page.textContent("#r-tokens"), data.tokens.toLocaleString("en"));

  mkdirSync(outDir, { recursive: true });
  await page.screenshot({ path: path.join(outDir, "web-analyse.png"), fullPage: true });
});

test("a dropped HTML file is read as HTML and analysed", async () => {
  await page.fill("#title", "");
  await page.evaluate(() => {
    const html = "<!DOCTYPE html><html><head><title>Новости Москвы</title><script>var x = 1;</script></head>" +
      "<body><h1>Мэр Москвы Сергей Собянин</h1><p>Собянин открыл новую станцию метро.</p></body></html>";
    const dt = new DataTransfer();
    dt.items.add(new File([html], "news.html", { type: "text/html" }));
    document.getElementById("drop").dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => document.getElementById("content").value.includes("Собянин"));
  assert.equal(await page.isChecked("#is-html"), true);
  assert.equal(await page.inputValue("#title"), "Новости Москвы");
  const data = await analyse();
  assert.ok(!data.keywords?.includes("var"), "script text is not analysed");
  const shown = await page.textContent("#doc");
  assert.ok(shown.includes("Собянин открыл") && !shown.includes("<p>") && !shown.includes("var x"), shown);
});

test("two texts are compared", async () => {
  await page.click("#tab-compare");
  await page.fill("#text1", "Кошка сидит на окне и смотрит на улицу.");
  await page.fill("#text2", "Кошка сидела на окне и смотрела на улицу.");
  const [response] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith("/lexora/api/v1/compare")),
    page.click("#compare"),
  ]);
  const { similarity } = (await response.json()).data;
  await page.waitForSelector("#compare-result:not([hidden])");
  assert.equal(Number(await page.getAttribute("#similarity", "data-value")), similarity);
  assert.equal(await page.textContent("#similarity"), (similarity * 100).toFixed(1) + " %");
  assert.ok(similarity > 0 && similarity < 1, String(similarity));
  assert.equal(await page.isVisible("#view-analyse"), false);
  mkdirSync(outDir, { recursive: true });
  await page.screenshot({ path: path.join(outDir, "web-compare.png") });
  assert.deepEqual(pageErrors, []);
});
