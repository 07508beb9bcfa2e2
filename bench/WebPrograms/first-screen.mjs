// The page's first screen: milliseconds from the start of its loading (opened from the disk in
// headless chromium, a fresh tab) to the program's first question shown, once per tab.
//   node first-screen.mjs PAGE NODE_MODULES TABS
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [page, nodeModules, tabs] = process.argv.slice(2);
const { chromium } = createRequire(resolve(nodeModules, 'x.js'))('playwright-core');
const browser = await chromium.launch({ executablePath: process.env.QV_CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
for (let i = 0; i < Number(tabs || 1); ++i) {
  const context = await browser.newContext();
  const tab = await context.newPage();
  await tab.goto(pathToFileURL(resolve(page)).href, { waitUntil: 'commit' });
  // Looked for in the page itself, each frame, so the time is the page's own clock's.
  const ms = await tab.evaluate(() => new Promise((done) => {
    const look = () => {
      const buffer = window.qvTerminal && window.qvTerminal.buffer.active;
      if (buffer && buffer.getLine(9) && buffer.getLine(9).translateToString(true).includes('Do You Have A Color Monitor'))
        done(performance.now());
      else setTimeout(look, 10);
    };
    look();
  }));
  console.log(ms.toFixed(1));
  await context.close();
}
await browser.close();
