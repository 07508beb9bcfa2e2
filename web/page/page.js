// The page's script: it connects the xterm.js terminal, the files put in and taken out, the
// sound and the clock to the program (createQuenvarlith, the WebAssembly build of it), and
// does nothing of the program's own. Drive C: is the folder /c of the program's memory: the
// files put in (the picker, a drop) are written there and kept for the next run, and each
// file the program puts in place there (the writer's rename, once it is complete) is offered
// as a download under its name.
(function () {
  'use strict';
  const folder = new Map();   // name -> bytes: drive C:'s files, across runs
  const encoder = new TextEncoder();
  let run = null;             // the running program: { module, input }
  let audio = null;

  const term = new Terminal({
    cols: 80, rows: 25, cursorBlink: false, scrollback: 0, allowProposedApi: true,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace', fontSize: 16,
    theme: { background: '#000000', foreground: '#aaaaaa' },
  });
  term.loadAddon(new ImageAddon.ImageAddon({ sixelSupport: true, sixelScrolling: true }));
  term.open(document.getElementById('terminal'));
  window.qvTerminal = term;
  // What the tests read: the run's end and the downloads; and the running program's module,
  // whose step the benchmarks time.
  window.qvPage = { status: null, running: false, downloads: [] };
  window.qvProgram = null;

  // 80 x 25 whole in any window: the terminal keeps its size and is scaled to fit.
  function fit() {
    const box = document.getElementById('screen');
    const element = term.element;
    element.style.transform = '';
    const scale = Math.min(box.clientWidth / element.offsetWidth, box.clientHeight / element.offsetHeight);
    element.style.transform = 'scale(' + Math.max(0.1, scale) + ')';
  }
  window.addEventListener('resize', fit);

  function startSound() {
    if (audio || typeof AudioContext == 'undefined') return;
    try { audio = new AudioContext(); } catch (e) { audio = null; }
  }
  function tone(hertz, seconds) {
    if (!audio || !(hertz > 0) || !(seconds > 0)) return;
    const oscillator = audio.createOscillator(), gain = audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = hertz;
    gain.gain.value = 0.08;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start(audio.currentTime);
    oscillator.stop(audio.currentTime + seconds);
  }

  function typed(bytes) {
    if (!run) return;
    const joined = new Uint8Array(run.input.length + bytes.length);
    joined.set(run.input);
    joined.set(bytes, run.input.length);
    run.input = joined;
  }
  // Sound starts at the user's first key, not at the terminal's first data: that is the
  // terminal's own answers to the program's start-up questions, and a browser's audio can take
  // a second to open (a fresh headless chromium's took 0.2 to 1.2 s), all of it before the
  // first screen.
  document.addEventListener('keydown', startSound, true);
  term.onData((text) => typed(encoder.encode(text)));
  term.onBinary((text) => typed(Uint8Array.from(text, (c) => c.charCodeAt(0) & 255)));

  function offer(name, bytes) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = name;
    link.textContent = name + ' (' + bytes.length + ' bytes)';
    const item = document.createElement('li');
    item.appendChild(link);
    document.getElementById('downloads').appendChild(item);
    window.qvPage.downloads.push(name);
    link.click();
  }

  function putIn(name, bytes) {
    folder.set(name, bytes);
    if (run && run.module) run.module.FS.writeFile('/c/' + name, bytes);
    showFolder();
  }
  function showFolder() {
    document.getElementById('folder').textContent =
      folder.size ? [...folder.keys()].sort().join(', ') : '(empty)';
  }
  async function takeFiles(files) {
    for (const file of files) putIn(file.name, new Uint8Array(await file.arrayBuffer()));
  }
  document.getElementById('files').addEventListener('change', (e) => {
    takeFiles(e.target.files).then(() => { e.target.value = ''; term.focus(); });
  });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    if (e.dataTransfer && e.dataTransfer.files) takeFiles(e.dataTransfer.files).then(() => term.focus());
  });

  function ended(status) {
    if (!run) return;
    run = null;
    window.qvPage.running = false;
    window.qvPage.status = status;
    document.getElementById('again').hidden = false;
    document.getElementById('state').textContent = 'The program ended (status ' + status + ').';
  }

  function start() {
    document.getElementById('again').hidden = true;
    document.getElementById('state').textContent = '';
    term.reset();
    const thisRun = { module: null, input: new Uint8Array(0) };
    run = thisRun;
    window.qvPage.running = true;
    window.qvPage.status = null;
    createQuenvarlith({
      // The module the page compiled as it started (program.js), an instance of it each run.
      instantiateWasm: (imports, receive) => {
        window.qvCompiled.then((compiled) => WebAssembly.instantiate(compiled, imports))
          .then((instance) => receive(instance))
          .catch((e) => {
            console.error('the program could not start: ' + e);
            if (run !== thisRun) return;
            ended(-1);
            document.getElementById('state').textContent = 'The program could not start: ' + e.message;
          });
        return {};
      },
      qvPage: {
        write: (bytes) => term.write(bytes),
        take: (room) => {
          const taken = thisRun.input.subarray(0, room);
          thisRun.input = thisRun.input.subarray(taken.length);
          return taken;
        },
        tone: tone,
      },
      preRun: [(module) => {
        thisRun.module = module;
        window.qvProgram = module;
        const FS = module.FS;
        FS.mkdir('/c');
        for (const [name, bytes] of folder) FS.writeFile('/c/' + name, bytes);
        // The writer puts a complete file in place by renaming its temporary over it.
        const rename = FS.rename;
        FS.rename = function (from, to) {
          rename.call(FS, from, to);
          const match = /^\/c\/([^/]+)$/.exec(to);
          if (!match) return;
          // Read whatever access the program gave the file; a failure here is the page's own
          // and must not become the program's failed rename.
          const kept = FS.ignorePermissions;
          try {
            FS.ignorePermissions = true;
            const bytes = FS.readFile(to);
            folder.set(match[1], bytes);
            showFolder();
            offer(match[1], bytes);
          } catch (e) {
            console.warn('the page could not offer ' + to + ': ' + e);
          } finally {
            FS.ignorePermissions = kept;
          }
        };
      }],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onExit: (status) => { if (run === thisRun) ended(status); },
      onAbort: () => { if (run === thisRun) ended(-1); },
    });
    term.focus();
  }
  document.getElementById('again').addEventListener('click', start);

  fit();
  showFolder();
  start();
})();
