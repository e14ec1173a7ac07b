// Opens the page as the real service on a loopback port serves it, in the
// system's headless Chromium, and uses it as a person would: pastes a news
// text, runs the analysis, looks at the highlights, the sentiment and the map,
// drops an HTML file, compares two texts, and reads the page on a phone-sized
// screen. Opened from disk, the page asks for an address and calls nothing.
// Screenshots are written to the directory given as the second argument.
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
  page.on("requestfailed", (r) => pageErrors.push("failed request " + r.url()));
  await page.goto(service.base + "/");
  await page.waitForSelector("#service-state.up");
  assert.equal(await page.inputValue("#service"), service.base);
  assert.deepEqual(pageErrors, [], "loading the page from the service");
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
  // Names are marked where the service's mentions say.
  assert.ok(data.mentions.length > 0, "the page asks for mentions");
  for (const m of data.mentions.filter((x) => x.field === "content")) {
    assert.ok(marks.some((k) => k.name === m.name && k.text === m.text), `mention ${m.text} (${m.name}) is not marked`);
  }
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

  // Labels stay inside the map and apart from each other.
  const boxes = await page.$$eval("#map-points text", (ts) => ts.map((t) => t.getBoundingClientRect().toJSON()));
  const frame = await page.$eval("#map", (m) => m.getBoundingClientRect().toJSON());
  assert.ok(boxes.length > 0, "no map label");
  for (const [i, b] of boxes.entries()) {
    assert.ok(b.left >= frame.left - 0.5 && b.right <= frame.right + 0.5 && b.top >= frame.top - 0.5 &&
      b.bottom <= frame.bottom + 0.5, `label ${i} leaves the map`);
    for (const c of boxes.slice(i + 1)) {
      assert.ok(b.right <= c.left || c.right <= b.left || b.bottom <= c.top || c.bottom <= b.top, "two labels overlap");
    }
  }

  // The sentiment as a word in its band, with the sign and what it means.
  const band = data.sign === 0 ? "none" : data.sign < 0.45 ? "negative" : data.sign > 0.8 ? "positive" : "neutral";
  assert.equal(await page.textContent("#r-sentiment"), band);
  assert.match(await page.getAttribute("#sentiment-stat", "title"), /equal evidence gives 0\.71/);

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

test("a neutral text reads as neutral, not in red", async () => {
  await page.fill("#title", "");
  await page.fill("#content", "Заседание комиссии назначено на вторник. На нём рассмотрят отчёт за третий квартал.");
  const data = await analyse();
  const shown = await page.textContent("#r-sentiment");
  assert.ok(["neutral", "positive", "negative", "none"].includes(shown), shown);
  if (data.sign >= 0.45 && data.sign <= 0.8) assert.equal(shown, "neutral");
  assert.match(await page.textContent("#r-sentiment-note"), /^sign [0-9.]+$|^no evidence$/);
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

test("on a 390 px screen nothing runs off the side", async () => {
  const phone = await browser.newPage({ viewport: { width: 390, height: 844 } });
  try {
    await phone.goto(service.base + "/");
    await phone.waitForSelector("#service-state.up");
    await phone.fill("#content", NEWS);
    await phone.click("#analyse");
    await phone.waitForSelector("#results:not([hidden])");
    const wide = await phone.evaluate(() => [...document.querySelectorAll("body *")]
      .filter((e) => e.getBoundingClientRect().right > window.innerWidth + 0.5 && !e.closest("svg"))
      .map((e) => e.tagName + (e.id ? "#" + e.id : "")));
    assert.deepEqual(wide, []);
    assert.ok(await phone.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
    await phone.screenshot({ path: path.join(outDir, "web-phone.png"), fullPage: true });
  } finally {
    await phone.close();
  }
});

test("opened from disk, the page asks for an address and calls nothing", async () => {
  const local = await browser.newPage();
  const requests = [];
  local.on("request", (r) => { if (!r.url().startsWith("file:")) requests.push(r.url()); });
  try {
    await local.goto(PAGE);
    await local.waitForLoadState("load");
    assert.equal(await local.inputValue("#service"), "");
    assert.equal(await local.textContent("#service-state"), "no address");
    assert.deepEqual(requests, []);
    await local.fill("#service", service.base);
    await local.dispatchEvent("#service", "change");
    await local.waitForSelector("#service-state.up");
  } finally {
    await local.close();
  }
});
