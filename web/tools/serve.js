// A static file server on a loopback port for the browser tests and the
// benchmark: web/dist at /, and further folders at the prefixes given.
// Usage: node serve.js PORT [PREFIX=DIR ...]   (PORT 0: any free port;
// the chosen one is printed as "listening PORT").
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.json': 'application/json', '.ttf': 'font/ttf', '.png': 'image/png', '.txt': 'text/plain',
  '.qsx': 'application/x-QSX-viewer',
};

// `headers(pathname, request)`, if given, adds to or overrides the headers of
// a file, or refuses it (null: 403).
function createServer(roots, headers) {
  return http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    let pathname = decodeURIComponent(url.pathname);
    const extra = headers ? headers(pathname, req) : {};
    if (extra === null) {
      res.writeHead(403).end('forbidden');
      return;
    }
    let root = roots['/'];
    for (const prefix of Object.keys(roots)) {
      if (prefix !== '/' && pathname.startsWith(prefix + '/')) {
        root = roots[prefix];
        pathname = pathname.slice(prefix.length);
        break;
      }
    }
    if (!root) {
      res.writeHead(404).end('not found');
      return;
    }
    const file = path.join(root, path.normalize(pathname).replace(/^(\.\.[/\\])+/, ''));
    if (!file.startsWith(path.resolve(root))) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404).end('not found');
        return;
      }
      // Revalidated by date, as a plain static server does.
      fs.stat(file, (e, st) => {
        const modified = st ? st.mtime.toUTCString() : '';
        if (modified && req.headers['if-modified-since'] === modified) {
          res.writeHead(304).end();
          return;
        }
        res.writeHead(200, Object.assign({ 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
          'Cache-Control': 'no-cache', 'Last-Modified': modified }, extra));
        res.end(data);
      });
    });
  });
}

function listen(roots, port, headers) {
  const resolved = {};
  for (const [k, v] of Object.entries(roots)) resolved[k] = path.resolve(v);
  const server = createServer(resolved, headers);
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

module.exports = { listen };

if (require.main === module) {
  const port = Number(process.argv[2] || 0);
  const roots = { '/': path.join(__dirname, '..', 'dist') };
  for (const arg of process.argv.slice(3)) {
    const [prefix, dir] = arg.split('=');
    roots[prefix] = dir;
  }
  listen(roots, port).then((server) => console.log('listening ' + server.address().port));
}
