// Writes the page as one file: the template with the terminal's style and every script
// inlined (the program's loader carries its WebAssembly inside), so it needs no network.
//   node make-page.mjs TEMPLATE CSS OUTPUT SCRIPT...
import { readFileSync, writeFileSync } from 'node:fs';

const [template, css, output, ...scripts] = process.argv.slice(2);
if (!output || scripts.length === 0) {
  console.error('usage: node make-page.mjs TEMPLATE CSS OUTPUT SCRIPT...');
  process.exit(2);
}
// A script's text may not hold "</script" inside the page's <script> element.
const inline = (path) => '<script>\n' + readFileSync(path, 'utf8').replace(/<\/(script)/gi, '<\\/$1') + '\n</script>';
const page = readFileSync(template, 'utf8')
  .replace('/*XTERM_CSS*/', () => readFileSync(css, 'utf8'))
  .replace('<!--SCRIPTS-->', () => scripts.map(inline).join('\n'));
writeFileSync(output, page);
