// The browser page on a phone: headless Chromium at a phone's viewport with touch, driving the
// game with two fingers, reloading to find the stored cash, and measuring what players wait for.
// Usage: node page_test.mjs PAGE_DIR OUT_DIR [--measure]
// Prints one "name: ok" line per check, the measurements, and "N passed, N failed".
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";

const [pageDir, outDir] = process.argv.slice(2);
const measure = process.argv.includes("--measure");
if (!pageDir || !outDir) {
  console.error("usage: node page_test.mjs PAGE_DIR OUT_DIR [--measure]");
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
  ".data": "application/octet-stream", ".svg": "image/svg+xml" };
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
  const file = path.join(path.resolve(pageDir), name === "/" ? "index.html" : name);
  if (!file.startsWith(path.resolve(pageDir)) || !fs.existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
  fs.createReadStream(file).pipe(res);
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const base = `http://127.0.0.1:${server.address().port}/`;

let passed = 0, failed = 0;
function check(name, ok, detail) {
  if (ok) passed++; else failed++;
  console.log(`${name}: ${ok ? "ok" : "FAILED"}${detail ? " (" + detail + ")" : ""}`);
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
         "--no-sandbox"],
});
const context = await browser.newContext({
  viewport: { width: 915, height: 412 }, deviceScaleFactor: 2.6, hasTouch: true, isMobile: true,
});
const page = await context.newPage();
const logs = [];
page.on("console", (m) => logs.push(m.text()));
page.on("pageerror", (e) => logs.push("page error: " + e.message));

// The game's own answer to automation-language lines: [status, output].
async function game(lines) {
  const reply = await page.evaluate((t) => Module.ccall("korvanta_script", "string", ["string"], [t]), lines);
  const nl = reply.indexOf("\n");
  return [Number(reply.slice(0, nl)), reply.slice(nl + 1)];
}
async function read(what) {
  const [status, out] = await game(`print ${what}`);
  const m = /= (.*)\n/.exec(out);
  return status === 0 && m ? m[1] : null;
}
// Centre of a widget in page pixels (the canvas draws renderScale pixels per page pixel).
async function centreOf(objectPath, fx = 0.5, fy = 0.5) {
  return page.evaluate(([p, x, y]) => {
    const r = Module.ccall("korvanta_rect", "string", ["string"], [p]).split(" ").map(Number);
    const c = document.getElementById("canvas");
    const s = c.width / c.clientWidth;
    return { x: (r[0] + r[2] * x) / s, y: (r[1] + r[3] * y) / s, w: r[2] / s, h: r[3] / s };
  }, [objectPath, fx, fy]);
}
async function firstFrame(url) {
  const t0 = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => window.korvantaFirstFrameMs !== undefined, null, { timeout: 60000 });
  return { pageMs: await page.evaluate(() => window.korvantaFirstFrameMs), wallMs: Date.now() - t0 };
}
const cdp = await context.newCDPSession(page);
async function touch(type, points) {
  await cdp.send("Input.dispatchTouchEvent", {
    type, touchPoints: points.map((p, i) => ({ x: p.x, y: p.y, id: p.id ?? i, radiusX: 5, radiusY: 5, force: 1 })),
  });
}
async function framesPerSecond(ms) {
  const f0 = await page.evaluate(() => Module._korvanta_frames());
  const t0 = await page.evaluate(() => performance.now());
  await page.waitForTimeout(ms);
  const f1 = await page.evaluate(() => Module._korvanta_frames());
  const t1 = await page.evaluate(() => performance.now());
  return (f1 - f0) * 1000 / (t1 - t0);
}

try {
  // --- Loading: first frame, the page's own rules for touch and turning.
  // No house ads in this run: a card over the drive would take the fingers meant for the pedals
  // (the ads have tests of their own).
  const first = await firstFrame(`${base}?arg=--ads&arg=off`);
  check("first frame", true, `${first.pageMs.toFixed(0)} ms after the page started, ${first.wallMs} ms after navigation`);
  check("scene 0 shown", (await read("scene")) === "0");
  const style = await page.evaluate(() => {
    const c = getComputedStyle(document.getElementById("canvas"));
    return { touch: c.touchAction, w: document.getElementById("canvas").clientWidth, h: document.getElementById("canvas").clientHeight };
  });
  check("canvas fills the screen and owns every touch", style.touch === "none" && style.w === 915 && style.h === 412,
        `touch-action ${style.touch}, ${style.w}x${style.h}`);

  // --- A finger on the start button, then two fingers: throttle held, wheel turned.
  const sound = () => page.evaluate(() => (window.korvantaAudioContexts || []).map((c) => c.state).join(","));
  // Headless Chromium lets sound start on its own; held back as a phone's browser would, the
  // first touch must start it.
  await page.evaluate(() => Promise.all((window.korvantaAudioContexts || []).map((c) => c.suspend())));
  const soundBefore = await sound();
  // The main menu's shortest way into a drive: start, bus 0, the first line, go.
  const menu = ["Canvas/Menu/OyunuBaslat", "Canvas/Icerik/OtobusPanel/Sec", "Canvas/Icerik/HatPanel/Sec",
                "Canvas/Icerik/SecenekPanel/Basla"];
  let soundAfter = null;
  for (const button of menu) {
    await page.waitForFunction((p) => Module.ccall("korvanta_script", "string", ["string"], [`print shown ${p}`]).includes("= true"),
                               button, { timeout: 10000 });
    const at = await centreOf(button);
    await touch("touchStart", [at]);
    await page.waitForTimeout(50);
    await touch("touchEnd", []);
    await page.waitForTimeout(200);
    if (soundAfter === null) soundAfter = await sound();
  }
  check("sound starts with the first touch", soundBefore === "suspended" && soundAfter === "running",
        `audio before: ${soundBefore || "none"}, after: ${soundAfter || "none"}`);
  await page.waitForFunction(() => Module.ccall("korvanta_script", "string", ["string"], ["print scene"]).includes("scene = 1"),
                             null, { timeout: 30000 });
  await page.waitForTimeout(1000);  // the bus settles on its wheels
  check("menu tapped through into the drive", (await read("shown Bus0/Canvas/Gaz")) === "true");
  await game("mark Bus0");
  const gas = await centreOf("Bus0/Canvas/Gaz", 0.5, 0.0);
  gas.y += 1;
  const wheel = await centreOf("Bus0/Canvas/Direksiyon");
  const r = wheel.h * 0.4;
  const thumb = { id: 1, x: gas.x, y: gas.y };
  await touch("touchStart", [thumb]);
  await touch("touchStart", [thumb, { id: 2, x: wheel.x, y: wheel.y - r }]);
  await touch("touchMove", [thumb, { id: 2, x: wheel.x + r * 0.7, y: wheel.y - r * 0.7 }]);
  await touch("touchMove", [thumb, { id: 2, x: wheel.x + r, y: wheel.y }]);
  // Three seconds of game time, however slowly this machine draws them.
  const t0 = Number(await read("time"));
  const f0 = await page.evaluate(() => Module._korvanta_frames());
  const w0 = Date.now();
  await page.waitForFunction((t) => /time = ([\d.]+)/.exec(Module.ccall("korvanta_script", "string", ["string"], ["print time"]))[1] >= t,
                             t0 + 3, { timeout: 60000, polling: 100 });
  const drivingFps = ((await page.evaluate(() => Module._korvanta_frames())) - f0) * 1000 / (Date.now() - w0);
  const moved = Number(await read("moved Bus0"));
  const turned = Number(await read("turned Bus0"));
  const throttle = Number(await read("value Bus0/Canvas/Gaz"));
  await page.screenshot({ path: path.join(outDir, "page-drive.png") });
  await touch("touchEnd", []);
  check("two fingers: throttle held and wheel turned at once", throttle > 0.9 && moved > 3 && turned > 2,
        `throttle ${throttle}, moved ${moved} m, turned ${turned} degrees in 3 s of game time`);

  // --- Stored cash survives a reload.
  const saved = await page.evaluate(() => Module.korvantaSaved || 0);
  await game("set pref nakit float 4321.5");
  await page.waitForFunction((n) => (Module.korvantaSaved || 0) > n, saved, { timeout: 10000 });
  await firstFrame(base);
  check("cash kept across a reload", (await read("pref nakit float")) === "4321.5");

  // --- Held upright, the page asks for the phone to be turned.
  await page.setViewportSize({ width: 412, height: 915 });
  const turn = await page.evaluate(() => getComputedStyle(document.getElementById("turn")).display);
  check("upright phone is asked to turn", turn === "flex");
  await page.screenshot({ path: path.join(outDir, "page-portrait.png") });
  await page.setViewportSize({ width: 915, height: 412 });

  const heap = await page.evaluate(() => (Module.HEAP8 ? Module.HEAP8.length : 0));
  check("wasm heap under 256 MB", heap > 0 && heap < 256 * 1024 * 1024, `${(heap / 1048576).toFixed(0)} MB`);
  console.log(`measured: first frame ${first.pageMs.toFixed(0)} ms; driving ${drivingFps.toFixed(1)} frames/s (page scale 1, the default render scale)`);

  if (measure) {
    // Frame rate of the drive for each canvas size (page pixels x page scale) and each share of
    // it the city is drawn at (the render scale, the game's image quality setting).
    const runs = [[1, 0.25], [1, 0.5], [1, 0.75], [1, 1], [2.6, 0.25], [2.6, 0.5], [2.6, 0.75]];
    for (const [pageScale, renderScale] of runs) {
      const f = await firstFrame(`${base}?arg=--ads&arg=off&arg=--page-scale&arg=${pageScale}&arg=--render-scale&arg=${renderScale}`);
      await game(menu.map((b) => `tap ${b}`).join("\n") + "\nwait 7s until scene = 1");
      await page.waitForTimeout(1000);
      await game("slider Bus0/Canvas/Gaz 1");
      await page.evaluate(() => Module.ccall("korvanta_timing", "string", [], []));
      const fps = await framesPerSecond(4000);
      const [, update, render] = (await page.evaluate(() => Module.ccall("korvanta_timing", "string", [], []))).split(" ").map(Number);
      const size = await page.evaluate(() => [document.getElementById("canvas").width, document.getElementById("canvas").height]);
      console.log(`measured: page scale ${pageScale} (canvas ${size[0]}x${size[1]}), render scale ${renderScale}: ${fps.toFixed(1)} frames/s (per frame: update ${update.toFixed(1)} ms, issuing the drawing ${render.toFixed(1)} ms), first frame ${f.pageMs.toFixed(0)} ms`);
      await page.screenshot({ path: path.join(outDir, `page-${pageScale}-${renderScale}.png`) });
    }
  }
} catch (e) {
  check("page test ran to its end", false, e.message.split("\n")[0]);
} finally {
  if (failed) console.log("page console:\n  " + logs.slice(-30).join("\n  "));
  await browser.close();
  server.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
