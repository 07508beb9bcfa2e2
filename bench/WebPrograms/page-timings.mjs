// Timings of the page in headless chromium, opened from the disk in a fresh browser:
//   node page-timings.mjs PAGE NODE_MODULES first-screen
//     milliseconds from the start of the page's loading to the program's first question shown
//   node page-timings.mjs PAGE NODE_MODULES steps N M O R B D X Y Z BEGIN BLOCKSIZE
//     milliseconds for N generator steps of the page's own WebAssembly from those keys, after
//     their warm-up, run in the page while the program waits at its first question (the
//     second of two such runs)
// Each prints one number.
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [page, nodeModules, what, ...numbers] = process.argv.slice(2);
if (what !== 'first-screen' && !(what === 'steps' && numbers.length === 11)) {
  console.error('usage: node page-timings.mjs PAGE NODE_MODULES first-screen | steps N M O R B D X Y Z BEGIN BLOCKSIZE');
  process.exit(2);
}
const { chromium } = createRequire(resolve(nodeModules, 'x.js'))('playwright-core');
const browser = await chromium.launch({ executablePath: process.env.QV_CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const tab = await (await browser.newContext()).newPage();
  await tab.goto(pathToFileURL(resolve(page)).href, { waitUntil: 'commit' });
  // Looked for in the page itself, so the time is the page's own clock's.
  const firstScreen = await tab.evaluate(() => new Promise((done) => {
    const look = () => {
      const buffer = window.qvTerminal && window.qvTerminal.buffer.active;
      if (buffer && buffer.getLine(9) && buffer.getLine(9).translateToString(true).includes('Do You Have A Color Monitor'))
        done(performance.now());
      else setTimeout(look, 5);
    };
    look();
  }));
  if (what === 'first-screen') {
    console.log(firstScreen.toFixed(1));
  } else {
    const [n, ...keys] = numbers.map(Number);
    // The second of two runs: the first lets the browser's optimising compiler take the step
    // over from its baseline one, as it has in the program's long loops.
    const ms = await tab.evaluate(([n, keys]) => {
      const time = window.qvProgram._qv_page_time_steps;
      time(...keys, n);
      return time(...keys, n);
    }, [n, keys]);
    if (!(ms >= 0)) throw new Error('the page\'s steps failed');
    console.log(ms.toFixed(3));
  }
} finally {
  await browser.close();
}
