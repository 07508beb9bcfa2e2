// The page in a real browser (headless chromium driven by playwright-core): opened from the
// disk, the program walked through its menus with the keyboard, files put in through the
// page's file input, the files it writes taken from the downloads and compared byte for
// byte, the picture looked for in the terminal's image layer, Ctrl+C.
//   node page-test.mjs PAGE NODE_MODULES DATA_DIR [CASE...]
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [pagePath, nodeModules, data, ...only] = process.argv.slice(2);
if (!data) {
  console.error('usage: node page-test.mjs PAGE NODE_MODULES DATA_DIR [CASE...]');
  process.exit(2);
}
const { chromium } = createRequire(resolve(nodeModules, 'x.js'))('playwright-core');
const executablePath = process.env.QV_CHROMIUM || '/usr/bin/chromium';
const kWait = 20000;  // ms for a screen to come; the slowest step here takes a few seconds

class Failure extends Error {}

// What the page answers, or a failure when it does not answer at all within `ms`: a page
// whose one thread the program keeps answers nothing, not even a look at its screen.
function withinTime(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => { timer = setTimeout(() => reject(new Failure(what)), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// One page, opened afresh: its screen, its keyboard, its downloads.
class Tab {
  // sound: false opens a page with no WebAudio at all.
  static async open(browser, { sound = true } = {}) {
    const tab = new Tab();
    tab.context = await browser.newContext({ acceptDownloads: true });
    tab.page = await tab.context.newPage();
    // Every tone started, by its pitch, and the audio contexts opened.
    await tab.page.addInitScript((sound) => {
      window.qvTones = [];
      window.qvAudioOpened = 0;
      if (!sound) {
        delete window.AudioContext;
        delete window.webkitAudioContext;
        return;
      }
      window.AudioContext = class extends AudioContext {
        constructor(...options) {
          super(...options);
          ++window.qvAudioOpened;
        }
      };
      const start = OscillatorNode.prototype.start;
      OscillatorNode.prototype.start = function (...when) {
        window.qvTones.push(this.frequency.value);
        return start.apply(this, when);
      };
    }, sound);
    tab.downloads = new Map();   // name -> bytes, as the page offered them
    tab.errors = [];
    tab.page.on('pageerror', (e) => tab.errors.push(e.message));
    if (process.env.QV_PAGE_LOG) tab.page.on('console', (m) => console.log('page:', m.text()));
    tab.page.on('download', async (d) => {
      const path = await d.path();
      tab.downloads.set(d.suggestedFilename(), readFileSync(path));
    });
    await tab.page.goto(pathToFileURL(resolve(pagePath)).href);
    return tab;
  }
  close() { return this.context.close(); }

  // The 25 rows as the terminal shows them, trailing blanks dropped.
  screen() {
    return withinTime(this.page.evaluate(() => {
      const buffer = window.qvTerminal.buffer.active, rows = [];
      for (let r = 0; r < 25; ++r) rows.push(buffer.getLine(buffer.viewportY + r).translateToString(true).replace(/ +$/, ''));
      return rows;
    }), 5000, 'the page is frozen: it does not answer for 5 s');
  }
  async dump() { return '\n' + (await this.screen()).map((row, i) => String(i + 1).padStart(2) + '|' + row).join('\n'); }

  // Waits until `test(rows)` holds; fails with the screen as it stands.
  async until(what, test, timeout = kWait) {
    const end = Date.now() + timeout;
    for (;;) {
      const rows = await this.screen();
      if (test(rows)) return rows;
      if (this.errors.length) throw new Failure('the page failed: ' + this.errors.join('; ') + (await this.dump()));
      if (Date.now() > end) throw new Failure('no ' + what + ' on the screen' + (await this.dump()));
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  // The rows' trailing blanks are dropped, so are the text's.
  waitFor(text, timeout) {
    const needle = text.replace(/ +$/, '');
    return this.until(JSON.stringify(text), (rows) => rows.some((r) => r.includes(needle)), timeout);
  }
  waitForRow(row, text) {
    const needle = text.replace(/ +$/, '');
    return this.until(JSON.stringify(text) + ' on row ' + row, (rows) => rows[row - 1].startsWith(needle));
  }
  async waitForDownload(name, timeout = kWait) {
    const end = Date.now() + timeout;
    while (!this.downloads.has(name)) {
      if (Date.now() > end) throw new Failure('no download ' + name + ' (offered: ' + [...this.downloads.keys()].join(', ') + ')');
      await new Promise((r) => setTimeout(r, 50));
    }
    return this.downloads.get(name);
  }
  type(text) { return withinTime(this.page.keyboard.type(text), 10000, 'the page does not take the keys ' + JSON.stringify(text)); }
  press(key) { return withinTime(this.page.keyboard.press(key), 10000, 'the page does not take ' + key); }
  async line(text) { await this.type(text); await this.press('Enter'); }

  // Files into drive C: through the page's file input, as the user picks them.
  async putIn(files) {
    await this.page.setInputFiles('#files', files.map(([name, buffer]) => ({ name, mimeType: 'application/octet-stream', buffer })));
    await this.page.waitForFunction((names) => names.every((n) => document.getElementById('folder').textContent.split(', ').includes(n)),
                                    files.map(([name]) => name));
  }
  // A file dropped on the page, as from the desktop.
  async dropIn(name, buffer) {
    await this.page.evaluate(({ name, bytes }) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], name));
      document.getElementById('screen').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, { name, bytes: [...buffer] });
    await this.page.waitForFunction((name) => document.getElementById('folder').textContent.split(', ').includes(name), name);
  }
  tones() { return this.page.evaluate(() => window.qvTones); }
  audioOpened() { return this.page.evaluate(() => window.qvAudioOpened); }
  state() { return this.page.evaluate(() => ({ ...window.qvPage, again: !document.getElementById('again').hidden })); }
}

const golden = (name) => readFileSync(join(data, 'golden', name + '.txt'), 'latin1').replace(/\n$/, '').split('\n');
const vector = (name) => readFileSync(join(data, 'encrypted', name));
const kEverydayKeys = ['2147483647', '10', '28', '2.6666666667', '.01', '1000000007', '999999937', '123456789', '1', '16'];

async function expectGolden(tab, name) {
  const want = golden(name).map((r) => r.replace(/ +$/, ''));
  while (want.length < 25) want.push('');
  // The screen may still be drawing: the golden one must come.
  await tab.until('golden screen ' + name, (rows) => rows.every((r, i) => r === want[i]), 5000).catch(async (e) => {
    const rows = await tab.screen();
    const diff = rows.map((r, i) => (r === want[i] ? null : `row ${i + 1}: got ${JSON.stringify(r)} want ${JSON.stringify(want[i])}`)).filter(Boolean);
    throw new Failure(e.message + '\n' + diff.join('\n'));
  });
}
function expectBytes(what, got, want) {
  if (Buffer.compare(Buffer.from(got), Buffer.from(want)) !== 0)
    throw new Failure(`${what}: ${got.length} bytes differ from the ${want.length} expected`);
}
function expect(condition, what) { if (!condition) throw new Failure(what); }

async function toTheShortMenu(tab) {
  await tab.waitFor('Do You Have A Color Monitor [ Y / N ] ?');
  await tab.type('n');
  await tab.waitFor('{Press Any Key When Ready}');
  await tab.type(' ');
  await tab.waitForRow(25, '{Press 1 Or 7}');
}
// Keys typed, raw output, confirmed, saved on C: as `save` (or not saved, ''): the full menu.
async function keysAtTheKeyboard(tab, save, keys = kEverydayKeys) {
  await tab.type('1');
  await tab.waitFor('Do You Want To Use A File, Or Keyboard Input For Initialization ?');
  await tab.type('k');
  for (const n of keys) await tab.line(n);
  await tab.waitFor('Do You Want The Encrypted File To Be Printable');
  await tab.type('n');
  await tab.waitFor('Are You Absolutely Sure These Are The Keys You Want To Use');
  await tab.type('y');
  await tab.waitForRow(18, '   Do You Want To Save This Information In A File [ Y / N ] ?');
  if (save) {
    await tab.type('y');
    await tab.waitFor('   What File Name Would You Like [ D:Filenam.Ext ] ? ');
    await tab.line('c:' + save);
    await tab.waitForRow(21, 'You May Now Enter A One Line Comment If You Wish');
    await tab.line('typed in the page');
  } else {
    await tab.type('n');
  }
  await tab.waitForRow(25, '{Press 1,...7}');
}
async function decrypt(tab, source, destination) {
  await tab.type('3');
  await tab.waitFor('On What Drive Is The File You Wish To Decrypt ?');
  await tab.type('c');
  await tab.waitFor('What File To Decrypt [file.Nam]');
  await tab.line(source);
  await tab.waitFor('What Drive Do You Wish To Send The Decrypted File To ?');
  await tab.type('c');
  await tab.waitFor('What File To Store Decrypted Data In [file.Nam]');
  await tab.line(destination);
  await tab.waitFor('That Only Took ');
  await tab.type('x');
  await tab.waitForRow(25, '{Press 1,...7}');
}
async function chooseFilesToEncrypt(tab, source, destination) {
  await tab.type('2');
  await tab.waitFor('On What Drive Is The File You Wish To Encrypt ?');
  await tab.type('c');
  await tab.waitFor('What File To Encrypt [file.Nam]');
  await tab.line(source);
  await tab.waitFor('Do You Wish To Pad The File [ Y / N ] ?');
  await tab.type('n');
  await tab.waitFor('What Drive Do You Wish To Send The Encrypted File To ?');
  await tab.type('c');
  await tab.waitFor('What File To Store Encrypted Data In [file.Nam]');
  await tab.line(destination);
  await tab.waitFor('Press [ Y ] To Confirm, [ N ] To Enter New File Names.');
  await tab.type('y');
}
// The pixels of the terminal's image layer that are not transparent.
function pictureDots(tab) {
  return tab.page.evaluate(() => {
    let dots = 0;
    for (const canvas of document.querySelectorAll('.xterm-image-layer')) {
      if (!canvas.width || !canvas.height) continue;
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 3; i < pixels.length; i += 4) if (pixels[i]) ++dots;
    }
    return dots;
  });
}

const cases = {
  // The first screens as a terminal shows them: the start-up questions answered by the
  // page's terminal itself.
  // Sound opens at the first key, not at the terminal's answers to the start-up questions
  // (opening it can hold the page for a second).
  async startUpScreens(tab) {
    await tab.waitFor('Do You Have A Color Monitor [ Y / N ] ?');
    await expectGolden(tab, 'startup_colour_question');
    expect((await tab.audioOpened()) === 0, 'the sound was opened before any key');
    await tab.type('n');
    expect((await tab.audioOpened()) === 1, 'the first key did not open the sound');
    await tab.waitFor('{Press Any Key When Ready}');
    await expectGolden(tab, 'startup_introduction');
    await tab.type(' ');
    await tab.waitForRow(25, '{Press 1 Or 7}');
    await expectGolden(tab, 'menu_short');
  },

  // Keys typed and saved on C: (offered as a download), a vector file put in through the
  // picker and decrypted byte for byte; the run started again from the page keeps C:, and
  // the saved key file loads the same keys: a file encrypted with them decrypts back.
  async filesInAndOut(tab) {
    await tab.putIn([['E1.BIN', vector('e1_bs16_raw.bin')], ['SRC.BIN', vector('e1_bs16_source.bin')]]);
    await toTheShortMenu(tab);
    await keysAtTheKeyboard(tab, 'KEYS.KEY');
    await expectGolden(tab, 'menu_full');
    const keyFile = await tab.waitForDownload('KEYS.KEY');
    expect(keyFile.toString('latin1').includes('typed in the page'), 'the key file lacks its comment');
    await decrypt(tab, 'E1.BIN', 'E1.OUT');
    expectBytes('the decryption of e1_bs16_raw.bin', await tab.waitForDownload('E1.OUT'), vector('e1_bs16_source.bin'));
    // Each block's tones, block after block, through WebAudio.
    const blockTones = [1000, 1750, 2000, 2250, 2500, 500];
    const tones = await tab.tones();
    expect(JSON.stringify(tones).includes(JSON.stringify([...blockTones, ...blockTones, ...blockTones])),
           'the tones of three blocks were not played: ' + JSON.stringify(tones));

    await tab.type('7');
    await tab.waitFor('Are You Sure That You Want To Leave - Quenvarlith -  [ Y / N ] ?');
    await tab.type('y');
    await tab.page.waitForFunction(() => !window.qvPage.running);
    const ended = await tab.state();
    expect(ended.status === 0 && ended.again, 'the run ended with ' + JSON.stringify(ended));
    await tab.page.click('#again');
    await tab.page.focus('.xterm-helper-textarea');
    await toTheShortMenu(tab);
    await tab.type('1');
    await tab.waitFor('Do You Want To Use A File, Or Keyboard Input For Initialization ?');
    await tab.type('f');
    await tab.waitForRow(8, '    What Drive Is The File Located On [ A...F ] ?');
    await tab.type('c');
    // The listing of C: shows what was put in and what the last run wrote.
    const listing = await tab.waitFor('    What File Would You Like To Use [ Filenam.Ext ] ? ');
    for (const [base, extension] of [['E1', 'BIN'], ['SRC', 'BIN'], ['KEYS', 'KEY'], ['E1', 'OUT']])
      expect(listing.some((r) => new RegExp(`\\b${base} *\\.${extension}\\b`).test(r)),
             `${base}.${extension} is not in the listing` + (await tab.dump()));
    await tab.line('KEYS.KEY');
    await tab.waitFor('[ Y / N ]');
    await tab.type('y');
    await tab.press('Enter');
    await tab.waitForRow(25, '{Press 1,...7}');
    await chooseFilesToEncrypt(tab, 'SRC.BIN', 'SRC.ENC');
    await tab.waitFor('If You Wish, You May Now Enter A One Line Message');
    await tab.line('');
    await tab.waitFor('{Press Any Key To Return}');
    await tab.type('x');
    await tab.waitForRow(25, '{Press 1,...7}');
    await tab.waitForDownload('SRC.ENC');
    await decrypt(tab, 'SRC.ENC', 'SRC.OUT');
    expectBytes('the round trip of e1_bs16_source.bin', await tab.waitForDownload('SRC.OUT'), vector('e1_bs16_source.bin'));
  },

  // Where the page has no sound the tones are silence: a decryption goes as before.
  async noSound(tab) {
    await tab.putIn([['E1.BIN', vector('e1_bs16_raw.bin')]]);
    await toTheShortMenu(tab);
    await keysAtTheKeyboard(tab, '');
    await decrypt(tab, 'E1.BIN', 'E1.OUT');
    expectBytes('the decryption without sound', await tab.waitForDownload('E1.OUT'), vector('e1_bs16_source.bin'));
    expect((await tab.tones()).length === 0, 'tones were played without sound');
  },

  // A file over the program's limit, dropped on the page, is refused with its own words.
  async tooLargeFileRefused(tab) {
    await tab.dropIn('BIG.TXT', Buffer.alloc(10001, 'a'));
    await toTheShortMenu(tab);
    await keysAtTheKeyboard(tab, '');
    await chooseFilesToEncrypt(tab, 'BIG.TXT', 'BIG.ENC');
    await tab.waitFor('The File That You Have Selected Is Too Large. This Program');
    await tab.waitFor('Will Only Handle A File Of 10000 Bytes Maximum.');
    expect(!tab.downloads.has('BIG.ENC'), 'the refused file was written');
  },

  // The number stream is written to C: and offered under its name.
  async streamOutput(tab) {
    await toTheShortMenu(tab);
    await keysAtTheKeyboard(tab, '');
    await tab.type('5');
    await tab.waitFor('On What Drive Do You Wish To Store The Output?');
    await tab.type('c');
    await tab.waitFor('What Is The File Name You Wish To Use [name.Ext]  ? ');
    await tab.line('report.txt');
    await tab.waitFor('Do You Wish The File To Be Paginated For Printing [ Y / N ] ?');
    await tab.type('n');
    await tab.waitFor('How Many Number Groups Would You Like To Be Able To Examine');
    await tab.line('150');
    await tab.waitForRow(2, '    Please Select: ');
    const report = (await tab.waitForDownload('report.txt')).toString('latin1');
    // The same numbers as the report the vectors hold, whatever the date and time say.
    const numbers = (text) => text.split('\r\n').filter((l) => /^ *-?[0-9]/.test(l) && !/[:-][0-9]{2}[:-]/.test(l));
    const want = numbers(readFileSync(join(data, 'reports', 'continuous_150.txt'), 'latin1').replace(/\r?\n/g, '\r\n'));
    expect(want.length > 100, 'the vector report has too few number lines');
    const got = numbers(report);
    expect(JSON.stringify(got) === JSON.stringify(want),
           `the stream's ${got.length} number lines differ from the vector's ${want.length}: first ${JSON.stringify(got[0])} against ${JSON.stringify(want[0])}`);
  },

  // The distribution picture is drawn in the page (sixel, as the terminal's answers chose);
  // Ctrl+C ends the run with *Break* while it runs, and the page offers to start again.
  async pictureAndBreak(tab) {
    await toTheShortMenu(tab);
    await keysAtTheKeyboard(tab, '');
    await tab.type('4');
    await tab.waitFor('Do You Have An Ega Or Vga System [ Y / N ] ?');
    await tab.type('y');
    await tab.waitFor('Select Section To View');
    await tab.type('1');
    await tab.waitFor('Press Any Key To Begin, And Any Key To End');
    await tab.type(' ');
    const end = Date.now() + kWait;
    let dots = 0;
    while ((dots = await pictureDots(tab)) < 2000 && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
    expect(dots >= 2000, `the picture was not drawn (${dots} dots in the image layer)`);
    await tab.press('Control+c');
    await tab.waitFor('*Break*');
    await tab.page.waitForFunction(() => !window.qvPage.running);
    const ended = await tab.state();
    expect(ended.status === 130 && ended.again, 'after Ctrl+C: ' + JSON.stringify(ended));
    await tab.page.click('#again');
    await tab.waitFor('Do You Have A Color Monitor [ Y / N ] ?');
  },

  // Ctrl+C in a warm-up of many minutes: one step after another, no key read.
  async breakInALongWarmUp(tab) {
    await toTheShortMenu(tab);
    const keys = [...kEverydayKeys];
    keys[8] = '1D10';
    await keysAtTheKeyboard(tab, '', keys);
    await tab.type('6');
    await tab.waitFor('{Warming Up: ');
    await new Promise((r) => setTimeout(r, 500));
    await tab.press('Control+c');
    await tab.waitFor('*Break*');
    await tab.page.waitForFunction(() => !window.qvPage.running);
    expect((await tab.state()).status === 130, 'the run did not end with 130');
  },

  // Ctrl+C in the negative stream check, a long loop that reads no keys.
  async breakInTheNegativeCheck(tab) {
    await toTheShortMenu(tab);
    await keysAtTheKeyboard(tab, '');
    await tab.type('6');
    await tab.waitFor('Iterations =  ');
    await tab.press('Control+c');
    const rows = await tab.waitFor('*Break*');
    expect(rows.some((r) => r.startsWith('         Errors     =  0 *Break*')), 'Break is not after the counts' + (await tab.dump()));
    await tab.page.waitForFunction(() => !window.qvPage.running);
    expect((await tab.state()).status === 130, 'the run did not end with 130');
  },
};

const browser = await chromium.launch({ executablePath, args: ['--no-sandbox'] });
let failed = 0;
for (const [name, run] of Object.entries(cases)) {
  if (only.length && !only.includes(name)) continue;
  const tab = await Tab.open(browser, { sound: name !== 'noSound' });
  const started = Date.now();
  try {
    await run(tab);
    console.log(`[ OK ] ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    ++failed;
    console.log(`[ FAILED ] ${name}: ${e instanceof Failure ? e.message : e.stack}`);
  }
  await withinTime(tab.close(), 10000, 'the page does not close').catch((e) => console.log(e.message));
}
await browser.close();
process.exit(failed ? 1 : 0);
