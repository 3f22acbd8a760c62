-- Two companies; the first has campaigns in every status, inserted out of list order, and
-- company 0 (nobody logged in) has campaigns of its own. Company 2 has none.
INSERT INTO cliente (codigo, fantasia, cnpj, usuario, senha, fone_whatsap, disparos_quebra,
                     disparos_tempo_quebra, disparos_tempo, diretorio_imagem) VALUES
  (1, 'Loja Um', '12.345.678/0001-90', 'um', md5('senha1'), '(11) 91111-1111', 5, 10, 30, '/img/'),
  (2, 'Loja Dois', '98.765.432/0001-10', 'dois', md5('senha2'), '(21) 92222-2222', 0, 0, 0, NULL);
INSERT INTO whatsap_disparo (codigo, campanha, data, titulo, status, empresa, lista) VALUES
  (70, 7, '2026-01-07', 'Sete nova', 'A', 1, 'L7'),
  (90, 9, '2026-01-09', 'Nove pausada', 'U', 1, 'L9'),
  (95, 3, '2026-01-03', 'Tres outra letra', 'X', 1, 'L3'),
  (71, 7, '2026-01-07', 'Sete finalizada', 'E', 1, 'L7'),
  (91, 9, '2026-01-09', 'Nove parada', 'P', 1, 'L9'),
  (50, 5, '2026-01-05', 'Sem empresa', 'A', 0, 'L5'),
  (51, 5, '2026-01-05', 'Sem empresa fim', 'E', 0, 'L5');
