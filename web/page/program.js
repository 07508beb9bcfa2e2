// The program's WebAssembly, inlined in the page gzip-compressed and in base64 (the element
// qv-program), decoded and handed to the browser's compiler as soon as the page starts, so
// that it compiles on the browser's own threads while the terminal's script loads and opens.
// window.qvCompiled is the promise of the compiled module, which every run instantiates.
(function () {
  'use strict';
  if (typeof DecompressionStream != 'function') {
    window.qvCompiled = Promise.reject(new Error('this browser cannot unpack it (it has no DecompressionStream)'));
    return;
  }
  const element = document.getElementById('qv-program');
  const text = element.textContent;
  element.remove();
  const bytes = typeof Uint8Array.fromBase64 == 'function'
    ? Uint8Array.fromBase64(text)
    : Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const wasm = new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip')),
    { headers: { 'Content-Type': 'application/wasm' } });
  window.qvCompiled = typeof WebAssembly.compileStreaming == 'function'
    ? WebAssembly.compileStreaming(wasm)
    : wasm.arrayBuffer().then((buffer) => WebAssembly.compile(buffer));
})();
