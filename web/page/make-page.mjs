// Writes the page as one file: the template with the terminal's style, the program's
// WebAssembly (gzip-compressed, in base64: web/page/program.js decodes it) and every script
// inlined, so it needs no network.
//   node make-page.mjs TEMPLATE CSS WASM OUTPUT SCRIPT...
import { readFileSync, writeFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';

const [template, css, wasm, output, ...scripts] = process.argv.slice(2);
if (!output || scripts.length === 0) {
  console.error('usage: node make-page.mjs TEMPLATE CSS WASM OUTPUT SCRIPT...');
  process.exit(2);
}
// A script's text may not hold "</script" inside the page's <script> element.
const inline = (path) => '<script>\n' + readFileSync(path, 'utf8').replace(/<\/(script)/gi, '<\\/$1') + '\n</script>';
// Base64 holds no "<": it is safe in an element of its own, which no script engine parses.
const program = '<script type="application/octet-stream" id="qv-program">' +
  gzipSync(readFileSync(wasm), { level: 9 }).toString('base64') + '</script>';
const page = readFileSync(template, 'utf8')
  .replace('/*XTERM_CSS*/', () => readFileSync(css, 'utf8'))
  .replace('<!--PROGRAM-->', () => program)
  .replace('<!--SCRIPTS-->', () => scripts.map(inline).join('\n'));
writeFileSync(output, page);
